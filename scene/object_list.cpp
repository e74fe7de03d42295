#include "scene/object_list.h"

#include "platform/dos_files.h"
#include "platform/interrupts.h"
#include "textkit/text_ops.h"

#include <cerrno>
#include <cstring>
#include <memory>
#include <new>
#include <string_view>

namespace {

// How often a long piece of work looks at the interrupt: a few thousand steps take well under
// a millisecond.
constexpr uint32_t kStepsBetweenLooks = 4096;

std::string_view ObjectOf(const ObjectListState& list, uint32_t line) {
    return {BytesAt(list.values, list.lines[line].at), list.lines[line].object};
}

uint32_t HashOf(std::string_view text) {
    uint32_t hash = 2166136261u; // FNV-1a
    for (const char c : text) hash = (hash ^ uint8_t(c)) * 16777619u;
    return hash;
}

// The slot of firstLine that holds the object value, or the free slot where it would go.
size_t SlotOf(const ObjectListState& list, std::string_view object) {
    const size_t mask = list.firstLine.size() - 1;
    size_t slot = HashOf(object) & mask;
    while (list.firstLine[slot] != 0 && ObjectOf(list, list.firstLine[slot] - 1) != object)
        slot = (slot + 1) & mask;
    return slot;
}

bool Blank(const ShortText& line) {
    for (int i = 1; i <= line.Length(); i++)
        if (line.At(i) != ' ' && line.At(i) != '\t') return false;
    return true;
}

// Reads the whole list into p.list and indexes the first line of each object value.
void ReadList(SceneState& p, const ShortText& name) {
    static const ShortText kObj = "OBJ=\"", kUrl = "URL=\"", kTexture = "TEXTURE=\"", kQuote = "\"";
    ObjectListState& list = p.list;
    std::unique_ptr<LineFile> file(new (std::nothrow) LineFile(p.io));
    if (!file) {
        FailWith(p.io, dos::kOutOfMemory, "read", name, ENOMEM);
        return;
    }
    OpenForReading(*file, name);
    ShortText line;
    // At least one line, as a lookup reads one even from an empty list.
    do {
        ReadUpperLineInto(*file, line);
        ListEntry entry{0, 0, 0, 0, 0};
        char values[3 * ShortText::kCapacity];
        size_t length = 0;
        for (const ShortText* key : {&kObj, &kUrl, &kTexture}) {
            const ShortText value = ExtractField(*key, line, kQuote);
            std::memcpy(values + length, value.data, value.len);
            length += value.len;
            (key == &kObj ? entry.object : key == &kUrl ? entry.url : entry.texture) = value.len;
        }
        entry.at = Append(list.values, values, length);
        if ((entry.at == UINT32_MAX && errno == EFBIG) || list.lines.size() == UINT32_MAX - 1) {
            FailBecause(p.io, dos::kAccessDenied, "read", name, "it is larger than 4 GB");
            break; // numbers in 32 bits
        }
        // Only a line whose object value is empty may lack the key, or be blank.
        if (entry.object > 0 || FindText(kObj, line) > 0)
            entry.flags |= ListEntry::kHasObjectKey;
        else if (Blank(line))
            entry.flags |= ListEntry::kBlank;
        if (entry.at == UINT32_MAX || !Add(list.lines, entry)) {
            FailWith(p.io, dos::kOutOfMemory, "read", name, ENOMEM);
            break;
        }
    } while (!AtEndOfFile(*file));
    if (file->state != FileState::Closed) CloseLineFile(*file);
    if (p.io.code != 0) return;
    Trim(list.lines);

    size_t slots = 16;
    while (slots < 2 * list.lines.size()) slots *= 2;
    if (!Fill(list.firstLine, slots, uint32_t(0)))
        return FailWith(p.io, dos::kOutOfMemory, "read", name, ENOMEM);
    for (uint32_t i = 0; i < list.lines.size(); i++) {
        if (i % kStepsBetweenLooks == 0 && InterruptSignal()) {
            FailWith(p.io, dos::kInterrupted, "read", name, EINTR);
            return;
        }
        const size_t slot = SlotOf(list, ObjectOf(list, i));
        if (list.firstLine[slot] == 0) list.firstLine[slot] = i + 1; // the first line wins
    }
}

} // namespace

ObjectLinks LookUpObject(SceneState& p) {
    ObjectLinks links;
    if (p.io.code != 0) return links;
    if (!p.list.read) {
        p.list.read = true;
        ReadList(p, p.baseName + ".LST");
    }
    if (p.io.code != 0 || p.list.firstLine.empty()) return links;
    const uint32_t found =
        p.list.firstLine[SlotOf(p.list, {p.objectName.data, size_t(p.objectName.len)})];
    if (found == 0) return links;
    ListEntry& entry = p.list.lines[found - 1];
    entry.flags |= ListEntry::kAnswered;
    const char* const url = BytesAt(p.list.values, entry.at) + entry.object;
    links.anchorUrl = ShortText(url, entry.url);
    links.textureName = ShortText(url + entry.url, entry.texture);
    links.hasAnchor = links.anchorUrl.Length() > 0;
    links.hasTexture = links.textureName.Length() > 0;
    return links;
}

void WarnOfUnusedListLines(SceneState& p) {
    constexpr int kMostLines = 10;
    const ObjectListState& list = p.list;
    if (list.firstLine.empty()) return;
    const std::string name = Spelled(p.baseName + ".LST");
    int unused = 0;
    for (uint32_t i = 0; i < list.lines.size(); i++) {
        const ListEntry& entry = list.lines[i];
        if (entry.flags & (ListEntry::kAnswered | ListEntry::kBlank)) continue;
        const std::string_view object = ObjectOf(list, i);
        const bool named = entry.flags & ListEntry::kHasObjectKey;
        if (named &&
            (list.lines[list.firstLine[SlotOf(list, object)] - 1].flags & ListEntry::kAnswered))
            continue; // a later line for an object of the scene
        if (++unused > kMostLines) continue;
        Warn(p.notes, name + " line " + std::to_string(i + 1) +
                          (named ? " names object \"" + std::string(object) +
                                       "\", which the scene has no mesh of"
                                 : std::string(" has no obj=\"...\" field")) +
                          ": it is not used");
    }
    // The rest are counted among the lines the notes leave out, and said as a count.
    if (unused > kMostLines) p.notes.warnings += unused - kMostLines;
}
