#include "scene/object_list.h"

#include "textkit/text_ops.h"

#include <memory>

namespace {

// Reads the whole list into p.list.entries: each object value keeps its first line's links.
void ReadList(SceneState& p, const ShortText& name) {
    static const ShortText kObj = "OBJ=\"", kUrl = "URL=\"", kTexture = "TEXTURE=\"",
                           kQuote = "\"";
    p.list.entries.clear();
    auto file = std::make_unique<LineFile>(p.io);
    OpenForReading(*file, name);
    ShortText line;
    // At least one line, as a lookup reads one even from an empty list.
    do {
        ReadUpperLineInto(*file, line);
        const ShortText object = ExtractField(kObj, line, kQuote);
        auto [at, fresh] = p.list.entries.try_emplace(std::string(object.data, object.len));
        if (!fresh) continue;
        const ShortText url = ExtractField(kUrl, line, kQuote);
        const ShortText texture = ExtractField(kTexture, line, kQuote);
        at->second.url.assign(url.data, url.len);
        at->second.texture.assign(texture.data, texture.len);
    } while (!AtEndOfFile(*file));
    if (file->state != FileState::Closed) CloseLineFile(*file);
}

} // namespace

ObjectLinks LookUpObject(SceneState& p) {
    const ShortText name = p.baseName + ".LST";
    ObjectLinks links;
    if (p.io.code != 0) return links;
    const int64_t now = dos::ClockNow();
    dos::FileStamp stamp;
    bool exists;
    IoStatus look;
    look.code = dos::LookAtFile(p.list.memo, {name.data, name.len}, &stamp, &exists);
    if (look.code == 0 && !exists) look.code = dos::kFileNotFound;
    if (look.code != 0) { // as opening it would fail
        p.io.code = look.code;
        p.list.loaded = false;
        return links;
    }
    if (!(p.list.loaded && stamp == p.list.stamp)) {
        ReadList(p, name);
        p.list.stamp = stamp;
        p.list.loaded = p.io.code == 0 && dos::StampSettled(stamp, now);
        if (p.io.code != 0) return links;
    }
    const auto found = p.list.entries.find(std::string(p.objectName.data, p.objectName.len));
    if (found == p.list.entries.end()) return links;
    links.anchorUrl = ShortText(found->second.url.data(), found->second.url.size());
    links.textureName = ShortText(found->second.texture.data(), found->second.texture.size());
    links.hasAnchor = links.anchorUrl.Length() > 0;
    links.hasTexture = links.textureName.Length() > 0;
    return links;
}
