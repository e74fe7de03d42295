// The object list and the material library against the straightforward scans of their files:
// the same answers on many random lists and libraries, for names of every length, with entries
// whose bodies hold heads; each file read once, so that an edit during the run is not seen; and
// an interrupt that stops even the longest lookup.
#include "platform/fault_seam.h"
#include "platform/interrupts.h"
#include "scene/material_library.h"
#include "scene/object_list.h"
#include "tests/caught_interrupts.h"
#include "tests/support.h"
#include "textkit/text_ops.h"

#include <gtest/gtest.h>

#include <csignal>
#include <random>
#include <string>
#include <vector>

namespace {

std::string Text(const ShortText& t) { return std::string(t.data, t.len); }

struct Random {
    std::mt19937 engine;
    explicit Random(unsigned seed) : engine(seed) {}
    size_t Below(size_t n) { return std::uniform_int_distribution<size_t>(0, n - 1)(engine); }
    bool Chance(double p) { return std::uniform_real_distribution<double>(0, 1)(engine) < p; }
    // Any byte but the line ends and the end mark.
    std::string Bytes(size_t count) {
        std::string s;
        while (s.size() < count) {
            const char c = char(1 + Below(255));
            if (c != '\r' && c != '\n' && c != '\x1a') s += c;
        }
        return s;
    }
};

// --- The object list -----------------------------------------------------------------------

struct Links {
    std::string url, texture;
    bool operator==(const Links& o) const { return url == o.url && texture == o.texture; }
};

// The straightforward lookup: the list read from its first line.
Links ReferenceLookUp(const std::string& listName, const ShortText& objectName) {
    IoStatus io;
    auto list = std::make_unique<LineFile>(io);
    OpenForReading(*list, ShortText(listName.c_str()));
    Links links;
    do {
        const ShortText line = UpperText(ReadLine(*list));
        if (ExtractField("OBJ=\"", line, "\"") == objectName) {
            links = {Text(ExtractField("URL=\"", line, "\"")),
                     Text(ExtractField("TEXTURE=\"", line, "\""))};
            break;
        }
    } while (!AtEndOfFile(*list));
    CloseLineFile(*list);
    return links;
}

Links LookUp(SceneState& p, const std::string& name) {
    p.objectName = ShortText(name.data(), name.size());
    const ObjectLinks links = LookUpObject(p);
    EXPECT_EQ(p.io.code, 0);
    EXPECT_EQ(links.hasAnchor, links.anchorUrl.len > 0);
    EXPECT_EQ(links.hasTexture, links.textureName.len > 0);
    return {Text(links.anchorUrl), Text(links.textureName)};
}

std::string RandomList(Random& r, int lines) {
    static const std::vector<std::string> objects = {"Box",        "BOX01", "box",   "",
                                                     " THE WORLD", "Sail",  "SAIL ", "s\"x"};
    std::string list;
    for (int i = 0; i < lines; i++) {
        const std::string& o = objects[r.Below(objects.size())];
        std::string line;
        switch (r.Below(6)) {
        case 0: line = "url=\"u" + std::to_string(i) + "\""; break;        // no object key
        case 1: line = std::string(250, ' ') + "obj=\"" + o + "\""; break; // key cut off
        case 2: line = "OBJ=\"" + o + "\" TEXTURE=\"T" + std::to_string(i); break;
        case 3: line = r.Bytes(r.Below(80)); break;
        default:
            line = "obj=\"" + o + "\" url=\"u" + std::to_string(i) + ".htm\" texture=\"t" +
                   std::to_string(i) + ".gif\"";
        }
        list += line + (r.Chance(0.1) ? "\r" : r.Chance(0.1) ? "\n" : "\r\n");
    }
    if (r.Chance(0.2)) list += "obj=\"Late\"\x1a obj=\"Box\"\r\n"; // nothing after the end mark
    return list;
}

TEST(ObjectList, answers_of_a_read_from_the_first_line) {
    TempDir dir;
    const std::vector<std::string> lookups = {"BOX",   "BOX01", "",        " THE WORLD", "SAIL",
                                              "SAIL ", "LATE",  "MISSING", "S"};
    for (int i = 0; i < 60; i++) {
        SCOPED_TRACE("list " + std::to_string(i));
        Random r(unsigned(100 + i));
        const std::string base = "L" + std::to_string(i);
        WriteBytes(base + ".LST", i == 0 ? "" : RandomList(r, 1 + int(r.Below(30))));
        CapturedRun run;
        SceneState& p = run.state().scene;
        p.baseName = ShortText(base.c_str());
        for (int k = 0; k < 20; k++) {
            const std::string& object = lookups[r.Below(lookups.size())];
            EXPECT_EQ(LookUp(p, object), ReferenceLookUp(base + ".LST", ShortText(object.c_str())))
                << "lookup of \"" << object << '"';
        }
    }

    // A long list: objects at its start and at its end are found alike.
    constexpr unsigned kCrowded = 70000;
    std::string crowded;
    for (unsigned i = 0; i < kCrowded; i++)
        crowded +=
            "obj=\"o" + std::to_string(i % 60000) + "\" url=\"u" + std::to_string(i) + "\"\r\n";
    WriteBytes("CROWDED.LST", crowded);
    CapturedRun run;
    SceneState& p = run.state().scene;
    p.baseName = "CROWDED";
    for (unsigned i : {0u, 17u, 9999u, kCrowded / 2, 59999u, kCrowded}) {
        const std::string object = "O" + std::to_string(i);
        EXPECT_EQ(LookUp(p, object), ReferenceLookUp("CROWDED.LST", ShortText(object.c_str())))
            << object;
    }
}

// The list is read at the first lookup and answers every later one: neither an edit of it nor
// its removal is seen during the run.
TEST(ObjectList, read_once_per_run) {
    TempDir dir;
    WriteBytes("SHIP.LST", Dos({"obj=\"Box\" url=\"first.htm\""}));
    CapturedRun run;
    SceneState& p = run.state().scene;
    p.baseName = "SHIP";
    EXPECT_EQ(LookUp(p, "BOX").url, "FIRST.HTM");
    WriteBytes("SHIP.LST", Dos({"obj=\"Box\" url=\"second.htm\"", "obj=\"Sail\" url=\"s\""}));
    EXPECT_EQ(LookUp(p, "BOX").url, "FIRST.HTM");
    EXPECT_EQ(LookUp(p, "SAIL").url, "");
    std::remove("SHIP.LST");
    EXPECT_EQ(LookUp(p, "BOX").url, "FIRST.HTM");
}

// --- The material library ------------------------------------------------------------------

// The straightforward lookup: the whole library read, the last matching entry kept.
MeshJob ReferenceMaterial(const ShortText& name) {
    IoStatus io;
    auto library = std::make_unique<LineFile>(io);
    OpenForReading(*library, "MATERIAL.DEF");
    MeshJob job;
    do {
        const ShortText line = ReadLine(*library);
        const ShortText upper = UpperText(line);
        if (FindText("MATERIALNAME", upper) > 0 && FindText(name, upper) > 0) {
            job.materialFound = true;
            for (ShortText& body : job.materialLines) body = ReadLine(*library);
        }
    } while (!AtEndOfFile(*library));
    CloseLineFile(*library);
    return job;
}

MeshJob Material(SceneState& p, const std::string& name) {
    p.currentLine = UpperText(ShortText(("MATERIAL:\"" + name + "\"").c_str()));
    MeshJob job;
    MaterialLibrary(p, job);
    EXPECT_EQ(p.io.code, 0);
    return job;
}

const std::vector<std::string> kMaterials = {"Glass", "GLASS 2", "Red", "red plastic", "Steel",
                                             "Q0001", "Q0010",   "mat", "e q",         "\x7f\x80"};

// Entries of six body lines or fewer or more, so that heads stand in bodies; heads in any case,
// with the name before or after MATERIALNAME, beyond the 255th byte, or in a line of bytes.
std::string RandomLibrary(Random& r, int entries) {
    std::string library;
    for (int entry = 0; entry < entries; entry++) {
        const std::string& name = kMaterials[r.Below(kMaterials.size())];
        switch (r.Below(6)) {
        case 0: library += name + " materialname\r\n"; break;
        case 1: library += std::string(250, ' ') + "MaterialName " + name + "\r\n"; break;
        case 2:
            library += r.Bytes(r.Below(30)) + "MATERIALNAME" + r.Bytes(r.Below(30)) + "\r\n";
            break;
        default: library += "MaterialName " + name + "\r\n";
        }
        const size_t lines = r.Chance(0.7) ? 6 : r.Below(9);
        for (size_t line = 0; line < lines; line++)
            library += "diffuseColor 0." + std::to_string(r.Below(1000)) + " 0 0\r\n";
        if (r.Chance(0.3)) library += "\r\n";
    }
    return library;
}

// Names of every length: the empty one, single bytes and pieces of every head (A, NAME), and
// pieces of the library's own lines.
std::vector<std::string> NamesFor(Random& r, const std::string& library) {
    std::vector<std::string> names = {"",    "A",     "NAME", "MATERIALNAME", "E",
                                      "Q",   "2",     " ",    "ME ",          "GLASS",
                                      "RED", "STEEL", "WOOD", "Q00",          "\x80"};
    for (int i = 0; i < 40 && !library.empty(); i++) {
        const size_t at = r.Below(library.size());
        std::string piece = library.substr(at, 1 + r.Below(8));
        if (piece.find_first_of("\r\n") != std::string::npos) continue;
        for (char& c : piece)
            if (c >= 'a' && c <= 'z') c = char(c - 0x20);
        if (piece.find('"') == std::string::npos) names.push_back(piece);
    }
    return names;
}

TEST(MaterialLibrary, answers_of_a_scan_from_the_first_line) {
    for (int i = 0; i < 40; i++) {
        SCOPED_TRACE("library " + std::to_string(i));
        TempDir dir;
        Random r(unsigned(700 + i));
        // Small libraries, and some large enough that the index's buckets hold many heads.
        const std::string library = RandomLibrary(r, i % 8 == 7 ? 20000 : int(r.Below(12)));
        WriteBytes("MATERIAL.DEF", library);
        CapturedRun run;
        SceneState& p = run.state().scene;
        for (const std::string& name : NamesFor(r, library)) {
            const MeshJob job = Material(p, name);
            const MeshJob expected = ReferenceMaterial(ShortText(name.data(), name.size()));
            ASSERT_EQ(job.materialFound, expected.materialFound) << '"' << name << '"';
            for (int k = 0; k < 6 && job.materialFound; k++)
                ASSERT_EQ(Text(job.materialLines[k]), Text(expected.materialLines[k])) << name;
        }
    }
}

// Libraries past the first MiB: entries of names of their own from before the MiB's end to past
// it, some cut short so that the next head stands in their body, after lines of every length
// (the text is held in blocks of a MiB: some entry stands across the end of the first); and
// bare heads, some far apart under a piece that they alone hold, all under the pieces of every
// head.
TEST(MaterialLibrary, answers_of_large_libraries) {
    for (int i = 0; i < 16; i++) {
        SCOPED_TRACE("library " + std::to_string(i));
        TempDir dir;
        Random r(unsigned(900 + i));
        std::string library;
        std::vector<std::string> names = {"ZZZ", "ZZ", "Z", "Q1", "Q12", "Q1999", "NAME", "E"};
        if (i < 13) {
            while (library.size() < (1u << 20) - 40000 + 8000 * size_t(i))
                library += r.Bytes(r.Below(120)) + "\r\n";
            for (int entry = 0; entry < 40; entry++) {
                const std::string name = "Steel" + std::to_string(entry);
                library += "MaterialName " + name + "\r\n";
                const size_t lines = r.Chance(0.3) ? r.Below(6) : 6;
                for (size_t line = 0; line < lines; line++)
                    library += "diffuseColor " + r.Bytes(r.Below(40)) + "\r\n";
                names.push_back("STEEL" + std::to_string(entry));
            }
            names.push_back("STEEL");
            names.push_back("ST");
        } else { // bare heads; every 20,000th holds ZZZ
            for (int h = 0; h < 20000 * i - 200000; h++)
                library +=
                    "MaterialName Q" + std::to_string(h) + (h % 20000 == 7 ? "ZZZ" : "") + "\r\n";
        }
        WriteBytes("MATERIAL.DEF", library);
        CapturedRun run;
        SceneState& p = run.state().scene;
        for (const std::string& name : names) {
            const MeshJob job = Material(p, name);
            const MeshJob expected = ReferenceMaterial(ShortText(name.data(), name.size()));
            ASSERT_EQ(job.materialFound, expected.materialFound) << '"' << name << '"';
            for (int k = 0; k < 6 && job.materialFound; k++)
                ASSERT_EQ(Text(job.materialLines[k]), Text(expected.materialLines[k])) << name;
        }
    }
}

// A name whose lookup walks many heads keeps its answer, and a name of one or two bytes has its
// answer made with all of its kind: asked again, each answers as the scan does. XYZ walks all
// heads but the last, which wins for NAME and the empty name.
TEST(MaterialLibrary, names_asked_again_answer_alike) {
    TempDir dir;
    std::string library;
    constexpr int kHeads = 6000;
    for (int h = 0; h < kHeads; h++) {
        const std::string n = std::to_string(h);
        library += "MaterialName Q" + n + (h + 1 < kHeads ? "XYZ" : "") + "\r\n";
        for (int line = 0; line < 6; line++)
            library += "diffuseColor " + n + " " + std::to_string(line) + " 0\r\n";
    }
    WriteBytes("MATERIAL.DEF", library);
    CapturedRun run;
    SceneState& p = run.state().scene;
    for (int round = 0; round < 2; round++)
        for (const std::string name : {"XYZ", "NAME", "", "Q5", "9"}) {
            SCOPED_TRACE("round " + std::to_string(round) + ", \"" + name + '"');
            const MeshJob job = Material(p, name);
            const MeshJob expected = ReferenceMaterial(ShortText(name.data(), name.size()));
            ASSERT_TRUE(expected.materialFound);
            ASSERT_TRUE(job.materialFound);
            for (int k = 0; k < 6; k++)
                EXPECT_EQ(Text(job.materialLines[k]), Text(expected.materialLines[k]));
        }
    size_t kept = 0;
    for (const NameSlot& s : p.library.names.slots) kept += s.answered;
    EXPECT_EQ(kept, 3u) << "XYZ, NAME and the empty name are kept";
}

// The library is read at the first lookup and answers every later one: neither an edit of it nor
// a library that comes later is seen during the run.
TEST(MaterialLibrary, read_once_per_run) {
    TempDir dir;
    {
        CapturedRun run;
        SceneState& p = run.state().scene;
        EXPECT_FALSE(Material(p, "GLASS").materialFound);
        WriteBytes("material.def", Dos({"MaterialName Glass", "new", "", "", "", "", ""}));
        EXPECT_FALSE(Material(p, "GLASS").materialFound) << "none at the first lookup";
    }
    CapturedRun run;
    SceneState& p = run.state().scene;
    EXPECT_EQ(Text(Material(p, "GLASS").materialLines[0]), "new");
    WriteBytes("material.def", Dos({"MaterialName Glass", "edited", "", "", "", "", ""}));
    EXPECT_EQ(Text(Material(p, "GLASS").materialLines[0]), "new");
}

#ifndef _WIN32 // signals are POSIX's; tests/windows_runs.sh stops Windows runs from the console

// --- Interrupts ----------------------------------------------------------------------------

class LookupInterrupts : public CaughtInterrupts {};

// A library of many heads: a name that every head holds (NAME) walks them all.
std::string ManyHeads(int count) {
    std::string library;
    for (int i = 0; i < count; i++) library += "MaterialName Q" + std::to_string(i) + "\r\n";
    return library;
}

// An interrupt that comes once the file is read is seen while it is indexed, and while a
// lookup walks its heads; the lookup then stops as a failing read would.
TEST_F(LookupInterrupts, stop_the_indexing_and_the_walk) {
    TempDir dir;
    WriteBytes("MATERIAL.DEF", ManyHeads(200000));
    WriteBytes("SHIP.LST", std::string(100000, '\n'));
    {
        CapturedRun run;
        SceneState& p = run.state().scene;
        p.currentLine = "MATERIAL:\"NAME\"";
        MeshJob job;
        MaterialLibrary(p, job); // read and indexed
        EXPECT_TRUE(job.materialFound);
        // Walks over every head: for a name made of pieces of every head, and for the answers
        // of the names of one or two bytes.
        for (const char* name : {"MATERIAL:\"MATERIAL\"", "MATERIAL:\"ME\""}) {
            SCOPED_TRACE(name);
            raise(SIGTERM);
            p.currentLine = name;
            MaterialLibrary(p, job);
            EXPECT_EQ(p.io.code, dos::kInterrupted);
            TakeIoStatus(p.io);
            ForgetInterrupt();
        }
    }
    for (const char* file : {"MATERIAL.DEF", "SHIP.LST"}) {
        SCOPED_TRACE(file);
        ForgetInterrupt();
        CapturedRun run;
        SceneState& p = run.state().scene;
        // The file's close comes next after its open: only the close names no file.
        static const char* opened;
        static bool open;
        opened = file;
        open = false;
        dos::WatchFileOps([](dos::FileOp kind, dos::Name name) {
            if (kind == dos::FileOp::Open) open = std::string(name.bytes, name.length) == opened;
            if (kind == dos::FileOp::Close && open) raise(SIGTERM);
        });
        p.baseName = "SHIP";
        p.objectName = "BOX";
        p.currentLine = "MATERIAL:\"Q199999\""; // a short walk
        MeshJob job;
        if (file == std::string("SHIP.LST"))
            LookUpObject(p);
        else
            MaterialLibrary(p, job);
        dos::WatchFileOps(nullptr);
        EXPECT_EQ(InterruptSignal(), SIGTERM) << "the file was not closed";
        EXPECT_EQ(p.io.code, dos::kInterrupted) << "the indexing";
    }
}

#endif

} // namespace
