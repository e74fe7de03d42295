#include "scene/object_list.h"

#include "textkit/text_ops.h"

#include <cerrno>
#include <memory>

namespace {

// Reads the whole list into p.list: each object value keeps its first line's links.
void ReadList(SceneState& p, const ShortText& name) {
    static const ShortText kObj = "OBJ=\"", kUrl = "URL=\"", kTexture = "TEXTURE=\"", kQuote = "\"";
    ObjectListState& list = p.list;
    list.values.clear();
    list.lines.clear();
    list.firstLine.clear();
    auto file = std::make_unique<LineFile>(p.io);
    OpenForReading(*file, name);
    ShortText line;
    // At least one line, as a lookup reads one even from an empty list.
    do {
        ReadUpperLineInto(*file, line);
        ListEntry entry{uint32_t(list.values.size()), 0, 0, 0};
        for (const ShortText* key : {&kObj, &kUrl, &kTexture}) {
            const ShortText value = ExtractField(*key, line, kQuote);
            list.values.append(value.data, value.len);
            (key == &kObj ? entry.object : key == &kUrl ? entry.url : entry.texture) = value.len;
        }
        list.lines.push_back(entry);
    } while (!AtEndOfFile(*file));
    if (file->state != FileState::Closed) CloseLineFile(*file);
    // The values are all in place now: the index may point into them.
    list.firstLine.reserve(list.lines.size());
    for (uint32_t i = 0; i < list.lines.size(); i++)
        list.firstLine.try_emplace(
            std::string_view(list.values.data() + list.lines[i].at, list.lines[i].object), i);
}

} // namespace

ObjectLinks LookUpObject(SceneState& p) {
    const ShortText name = p.baseName + ".LST";
    ObjectLinks links;
    if (p.io.code != 0) return links;
    const int64_t now = dos::ClockNow();
    dos::FileStamp stamp;
    bool exists;
    uint16_t code = dos::LookAtFile(p.list.memo, {name.data, name.len}, &stamp, &exists);
    int error = errno;
    if (code == 0 && !exists) {
        code = dos::kFileNotFound;
        error = ENOENT;
    }
    if (code != 0) { // as opening it would fail
        FailWith(p.io, code, "open", name, error);
        p.list.loaded = false;
        return links;
    }
    if (!(p.list.loaded && stamp == p.list.stamp)) {
        ReadList(p, name);
        p.list.stamp = stamp;
        p.list.loaded = p.io.code == 0 && dos::StampSettled(stamp, now);
        if (p.io.code != 0) return links;
    }
    const auto found = p.list.firstLine.find({p.objectName.data, p.objectName.len});
    if (found == p.list.firstLine.end()) return links;
    const ListEntry& entry = p.list.lines[found->second];
    const char* const url = p.list.values.data() + entry.at + entry.object;
    links.anchorUrl = ShortText(url, entry.url);
    links.textureName = ShortText(url + entry.url, entry.texture);
    links.hasAnchor = links.anchorUrl.Length() > 0;
    links.hasTexture = links.textureName.Length() > 0;
    return links;
}
