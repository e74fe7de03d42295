#include "scene/world_lines.h"

#include "textkit/text_ops.h"

#include <functional>
#include <string_view>

ShortText WorldKeyOf(const ShortText& line) {
    static const ShortText kHeaderKey = "{ #";
    const int at = FindText(kHeaderKey, line);
    return at == 0 ? ShortText()
                   : UpperText(ShortText(line.data + at + 2, size_t(line.len - at - 2)));
}

bool NoteWorldLine(SceneState& p, const ShortText& line) {
    const ShortText key = WorldKeyOf(line);
    if (key.len == 0) { // the key of most lines, noted without hashing
        const bool first = !p.emptyKeyNoted;
        p.emptyKeyNoted = true;
        return first;
    }
    // A hash stands for the key: two keys of one hash only send a splice the long way.
    return p.worldKeys.insert(std::hash<std::string_view>()({key.data, key.len})).second;
}

void PutWorldLine(SceneState& p, const ShortText& line) {
    NoteWorldLine(p, line);
    WriteLine(p.sceneOut, line);
}
