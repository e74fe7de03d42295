#include "scene/material_library.h"

#include "textkit/text_ops.h"

#include <cstring>
#include <memory>
#include <string>

namespace {

constexpr size_t kPiece = 4;

uint32_t PieceAt(const char* bytes) {
    uint32_t piece;
    std::memcpy(&piece, bytes, kPiece);
    return piece;
}

// Reads the whole library into p.library; false, with the failure taken, when it cannot be
// opened (it then counts as missing). A failure while reading stays pending.
bool ReadLibrary(SceneState& p, const ShortText& name) {
    static const ShortText kHead = "MATERIALNAME";
    LibraryState& lib = p.library;
    lib.lines.clear();
    lib.heads.clear();
    lib.piecesOfHeads.clear();
    lib.answers.clear();
    auto file = std::make_unique<LineFile>(p.io);
    OpenForReading(*file, name);
    if (TakeIoStatus(p.io) != 0) return false;
    ShortText line;
    while (!AtEndOfFile(*file)) {
        ReadLineInto(*file, line);
        const ShortText upper = UpperText(line);
        if (FindText(kHead, upper) > 0) {
            const uint32_t head = uint32_t(lib.heads.size());
            lib.heads.push_back({uint32_t(lib.lines.size()), std::string(upper.data, upper.len)});
            for (size_t i = 0; i + kPiece <= upper.len; i++) {
                std::vector<uint32_t>& heads = lib.piecesOfHeads[PieceAt(upper.data + i)];
                if (heads.empty() || heads.back() != head) heads.push_back(head);
            }
        }
        lib.lines.emplace_back(line.data, line.len);
    }
    CloseLineFile(*file);
    return true;
}

// What a scan from the first line gives for the name: a head that holds it takes the six lines
// after it as its body, which are not tested as heads, and the last such head wins. Only heads
// holding the name matter, so only they are followed: those that hold its rarest piece of four
// bytes, or every head for a shorter name.
MaterialAnswer Answer(const LibraryState& lib, const ShortText& name) {
    const std::vector<uint32_t>* few = nullptr;
    for (size_t i = 0; i + kPiece <= name.len; i++) {
        const auto found = lib.piecesOfHeads.find(PieceAt(name.data + i));
        if (found == lib.piecesOfHeads.end()) return MaterialAnswer();
        if (!few || found->second.size() < few->size()) few = &found->second;
    }
    MaterialAnswer answer;
    size_t next = 0; // the first line the scan tests as a head
    const size_t count = few ? few->size() : lib.heads.size();
    for (size_t k = 0; k < count; k++) {
        const LibraryHead& head = lib.heads[few ? (*few)[k] : k];
        if (head.line < next) continue;
        const ShortText upper(head.upper.data(), head.upper.size());
        if (FindText(name, upper) == 0) continue;
        answer.found = true;
        answer.headLine = head.line;
        for (size_t i = 0; i < 6; i++) {
            const size_t at = head.line + 1 + i;
            answer.lines[i] = at < lib.lines.size()
                                  ? ShortText(lib.lines[at].data(), lib.lines[at].size())
                                  : ShortText();
        }
        next = head.line + 7;
    }
    return answer;
}

// A found entry is taken as it stands, but a body line that is no Material field (the head of
// the next entry, for one that is short) makes a world that a browser may refuse: that is
// worth a warning, once for each name.
void WarnOfStrayBodyLine(SceneState& p, const ShortText& libraryName, const ShortText& name,
                         const MaterialAnswer& answer) {
    static const ShortText kFields[6] = {"AMBIENTCOLOR",  "DIFFUSECOLOR", "SPECULARCOLOR",
                                         "EMISSIVECOLOR", "SHININESS",    "TRANSPARENCY"};
    for (uint32_t i = 0; i < 6; i++) {
        const ShortText line = UpperText(answer.lines[i]);
        int first = 1;
        while (first <= line.Length() && (line.At(first) == ' ' || line.At(first) == '\t')) first++;
        bool field = false;
        for (const ShortText& f : kFields) field = field || FindText(f, line) == first;
        if (field) continue;
        const uint32_t number = answer.headLine + 2 + i; // counted from 1
        Warn(p.notes, Spelled(libraryName) + " line " + std::to_string(number) +
                          ", in the entry taken for " + std::string(name.data, name.len) +
                          ", is no Material field" +
                          (number > p.library.lines.size() ? " (the file ends before it)" : ""));
        return;
    }
}

} // namespace

void MaterialLibrary(SceneState& p, MeshJob& job) {
    static const ShortText kQuote = "\"";
    const ShortText libraryName = p.homeDir + "MATERIAL.DEF";
    // A read of the scene can fail after the material line was taken: taking the status here
    // would let the run go on as if the scene ended there and report success.
    if (p.io.code != 0) return;
    LibraryState& lib = p.library;
    // A library that cannot be looked at, or cannot be opened for reading, is no library.
    const int64_t now = dos::ClockNow();
    dos::FileStamp stamp;
    bool exists;
    if (dos::LookAtFile(lib.memo, {libraryName.data, libraryName.len}, &stamp, &exists) != 0 ||
        !exists) {
        lib.looked = false;
        return;
    }
    if (!(lib.looked && stamp == lib.stamp)) {
        lib.present = ReadLibrary(p, libraryName);
        lib.stamp = stamp;
        lib.looked = p.io.code == 0 && dos::StampSettled(stamp, now);
        if (p.io.code != 0) return;
    }
    if (!lib.present) return;

    const ShortText name = ExtractField(kQuote, p.currentLine, kQuote);
    Console& c = p.console;
    ClearToEndOfLine(c);
    WriteText(c, ShortText("  Trying to access material: ") + name);

    auto [known, fresh] = lib.answers.try_emplace(std::string(name.data, name.len));
    if (fresh) {
        known->second = Answer(lib, name);
        if (known->second.found && lib.warned.insert(known->first).second)
            WarnOfStrayBodyLine(p, libraryName, name, known->second);
    }
    job.materialFound = known->second.found;
    if (job.materialFound)
        for (int i = 0; i < 6; i++) job.materialLines[i] = known->second.lines[i];

    if (job.materialFound) {
        WriteText(c, " found.");
        WriteText(c, '\r');
    } else {
        WriteText(c, " not found.");
        WriteText(c, '\r');
        WriteLine(c, "");
    }
}
