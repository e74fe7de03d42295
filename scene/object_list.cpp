#include "scene/object_list.h"

#include "textkit/text_ops.h"

namespace {

const ShortText kObj = "OBJ=\"", kQuote = "\"";

// Whether the value ExtractField(key, line, kQuote) gives equals value, without making it.
bool HoldsField(const ShortText& key, const ShortText& line, const ShortText& value) {
    const int p = FindText(key, line);
    if (p == 0) return value.len == 0;
    const int from = p - 1 + key.len;
    return FieldLength(line, from, '"') == value.len &&
           std::memcmp(line.data + from, value.data, value.len) == 0;
}

// Reads p.listIn on from where it stands to the first line for p.objectName or to its end.
ObjectLinks SearchList(ProgramState& p) {
    static const ShortText kUrl = "URL=\"", kTexture = "TEXTURE=\"";
    ObjectLinks links;
    ShortText line;
    do {
        ReadLineInto(p.listIn, line);
        UpperTextInPlace(line);
        if (HoldsField(kObj, line, p.objectName)) {
            links.anchorUrl = ExtractField(kUrl, line, kQuote);
            links.textureName = ExtractField(kTexture, line, kQuote);
            links.hasAnchor = links.anchorUrl.Length() > 0;
            links.hasTexture = links.textureName.Length() > 0;
            break;
        }
    } while (!AtEndOfFile(p.listIn));
    return links;
}

// Reads the whole list into p.listLines and tells whether the index holds what the file with
// that stamp holds: no change while it was read, none since the clock showed now.
bool IndexList(ProgramState& p, const ShortText& name, const dos::FileStamp& stamp, int64_t now) {
    if (!dos::StampSettled(stamp, now)) return false;
    ClearLineIndex(p.listLines);
    OpenForReading(p.listIn, name);
    ShortText line;
    do {
        const uint64_t offset = FilePosition(p.listIn);
        ReadLineInto(p.listIn, line);
        UpperTextInPlace(line);
        NoteLine(p.listLines, ExtractField(kObj, line, kQuote), offset);
    } while (!AtEndOfFile(p.listIn));
    dos::FileStamp after;
    StampFile(p.io, name, &after);
    return p.io.code == 0 && after == stamp;
}

} // namespace

ObjectLinks LookUpObject(ProgramState& p) {
    const ShortText name = p.baseName + ".LST";
    // An index of a list that no change was reported for since stands without a look at it.
    if (!p.listIndexed || dos::Changed(p.changes, ProgramState::kWatchedList)) {
        dos::WatchFile(p.changes, ProgramState::kWatchedList, name);
        const int64_t now = dos::ClockNow();
        dos::FileStamp stamp;
        StampFile(p.io, name, &stamp);
        if (p.io.code == 0 && !(p.listIndexed && stamp == p.listStamp)) {
            p.listIndexed = IndexList(p, name, stamp, now);
            p.listStamp = stamp;
        }
    }
    if (p.io.code != 0 || !p.listIndexed) {
        OpenForReading(p.listIn, name);
        return SearchList(p);
    }
    // No line before the candidate names the object.
    const uint64_t from = FirstCandidate(p.listLines, p.objectName, LineIndex::kNone);
    if (from == LineIndex::kNone) return ObjectLinks();
    if (p.listIn.state == FileState::Reading)
        SeekLineFile(p.listIn, from);
    else
        OpenForReadingAt(p.listIn, name, from);
    return SearchList(p);
}
