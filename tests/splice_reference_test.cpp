// The material splice, the object list and the material library against the straightforward
// algorithms they replace: the same bytes and the same answers on many random worlds, lists and
// libraries, including the awkward ones (names met twice, an object named " THE WORLD", names
// that begin or end others, texts holding "{ #", more keys than the indexes hold, a list or a
// library that changes between lookups).
#include "scene/material_library.h"
#include "scene/material_splice.h"
#include "scene/object_list.h"
#include "tests/support.h"
#include "textkit/text_ops.h"

#include <gtest/gtest.h>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdio>
#include <random>
#include <string>
#include <vector>

namespace {

// --- The straightforward splice: the whole world copied line by line --------------------------

void SpliceCopy(LineFile& work, LineFile& out, const ShortText& objectName, const MeshJob& job) {
    static const ShortText kHeaderKey = "{ #", kMaterialKey = "MATERIAL {", kBody = "   ";
    ShortText line;
    do {
        line = ReadLine(work);
        WriteLine(out, line);
    } while (ExtractField(kHeaderKey, UpperText(line), "") != objectName && !AtEndOfFile(work));

    line = ReadLine(work);
    if (FindText(kMaterialKey, UpperText(line)) == 0) WriteLine(out, line);
    WriteLine(out, "  Material {");
    for (const ShortText& body : job.materialLines) WriteLine(out, kBody + body);
    WriteLine(out, "  }");

    while (!AtEndOfFile(work)) WriteLine(out, ReadLine(work));
}

std::string ReferenceSplice(const std::string& world, const ShortText& name, const MeshJob& job) {
    WriteBytes("REFERENCE.IN", world);
    IoStatus io;
    auto work = std::make_unique<LineFile>(io);
    auto out = std::make_unique<LineFile>(io);
    OpenForReading(*work, "REFERENCE.IN");
    CreateForWriting(*out, "REFERENCE.OUT");
    SpliceCopy(*work, *out, name, job);
    CloseLineFile(*work);
    CloseLineFile(*out);
    EXPECT_EQ(io.code, 0);
    return ReadBytes("REFERENCE.OUT");
}

std::string Text(const ShortText& t) { return std::string(t.data, t.len); }

// --- Random world lines --------------------------------------------------------------------

const std::vector<std::string> kNames = {"BOX",   "BOX01", "OX",     " THE WORLD",         "",
                                         "A{ #B", "B",     "{ #BOX", std::string(240, 'N')};

struct Random {
    std::mt19937 engine;
    explicit Random(unsigned seed) : engine(seed) {}
    size_t Below(size_t n) { return std::uniform_int_distribution<size_t>(0, n - 1)(engine); }
    bool Chance(double p) { return std::uniform_real_distribution<double>(0, 1)(engine) < p; }
    const std::string& Name() { return kNames[Below(kNames.size())]; }

    // Any byte but CR and the end mark, which no world line can hold.
    std::string Bytes(size_t count) {
        std::string s;
        while (s.size() < count) {
            const char c = char(1 + Below(255));
            if (c != '\r' && c != '\x1a') s += c;
        }
        return s;
    }

    std::string WorldLine() {
        const std::string name = Name();
        switch (Below(10)) {
        case 0: return " Separator { #" + name;
        case 1: return "Separator { # The World";
        case 2: return "  Material { ambientColor 0.3  0.3  0.3 }";
        case 3: return Chance(0.5) ? " " : "";
        case 4: return "   { #" + name;
        case 5: return "  Texture2 { filename \"a{ #" + name + "\" }";
        case 6: return (Bytes(Below(40)) + "{ #" + name).substr(0, 255);
        case 7: return " } # end of " + name;
        case 8: return std::string(255 - 14, 'p').substr(0, Below(242)) + " Separator { #" + name;
        default: return Bytes(Below(256));
        }
    }

    MeshJob Job() {
        static const std::vector<std::string> bodies = {
            "ambientColor 0.2 0 0", "{ #BOX",        "",
            "MATERIAL {",           "{ # THE WORLD", std::string(300, 'm')};
        MeshJob job;
        job.materialFound = true;
        for (ShortText& body : job.materialLines) {
            const std::string& b = bodies[Below(bodies.size())];
            body = ShortText(b.data(), b.size());
        }
        return job;
    }
};

// What the world holds so far: the bytes its file has stored, then those it holds back.
std::string WorldSoFar(const LineFile& out) {
    std::string stored = ReadBytes("W.WRL");
    EXPECT_EQ(stored.size(), out.base) << "the file is not stored up to its held-back bytes";
    return stored + std::string(reinterpret_cast<const char*>(out.buffer), out.end);
}

void Append(ProgramState& p, std::string& expected, const std::string& line) {
    WriteLine(p.sceneOut, ShortText(line.data(), line.size()));
    expected += line.substr(0, 255) + "\r\n";
}

// One world grown by lines and splices in turn, compared with the reference after each splice.
void CompareSplices(ProgramState& p, Random& r, int splices, int linesBetween) {
    p.baseName = "W";
    CreateForWriting(p.sceneOut, "W.WRL");
    std::string expected;
    for (int s = 0; s < splices; s++) {
        for (int n = int(r.Below(size_t(linesBetween) + 1)); n > 0; n--)
            Append(p, expected, r.WorldLine());
        // Most often a header for the name comes last, as the mesh writer leaves it.
        const std::string name = r.Name();
        if (r.Chance(0.7)) {
            Append(p, expected, " Separator { #" + name);
            for (int n = int(r.Below(4)); n > 0; n--) Append(p, expected, r.WorldLine());
        }
        p.objectName = ShortText(name.data(), name.size());
        const MeshJob job = r.Job();
        expected = ReferenceSplice(expected, p.objectName, job);
        MaterialSplice(p, job);
        ASSERT_EQ(p.io.code, 0);
        // Between splices a work file is only the splices' own, empty one.
        if (Exists("TEMP.$$$")) {
            EXPECT_EQ(ReadBytes("TEMP.$$$"), "");
        }
        ASSERT_EQ(WorldSoFar(p.sceneOut), expected)
            << "splice " << s + 1 << " for \"" << name << '"';
        ASSERT_EQ(FilePosition(p.sceneOut), expected.size());
    }
    Append(p, expected, "} #The End of The WoRLd");
    CloseLineFile(p.sceneOut);
    EndMaterialSplices(p);
    EXPECT_EQ(p.io.code, 0);
    EXPECT_FALSE(Exists("TEMP.$$$"));
    EXPECT_EQ(ReadBytes("W.WRL"), expected);
}

TEST(SpliceReference, random_worlds_give_the_bytes_of_the_whole_copy) {
    for (unsigned seed = 1; seed <= 250; seed++) {
        SCOPED_TRACE("seed " + std::to_string(seed));
        TempDir dir;
        CapturedRun run;
        Random r(seed);
        CompareSplices(run.state(), r, 1 + int(r.Below(8)), seed % 5 == 0 ? 0 : 12);
        if (HasFatalFailure()) return;
    }
}

// Worlds of several read and write buffers: the header, the block and its rest each may lie
// across a buffer's end, or already on disk, with more or less of the world before them (so
// that splices go each of their ways).
TEST(SpliceReference, worlds_past_the_buffers_give_the_bytes_of_the_whole_copy) {
    for (unsigned seed = 1000; seed < 1040; seed++) {
        SCOPED_TRACE("seed " + std::to_string(seed));
        TempDir dir;
        CapturedRun run;
        Random r(seed);
        CompareSplices(run.state(), r, 2 + int(r.Below(4)), 4000);
        if (HasFatalFailure()) return;
    }
}

// More distinct header texts than the index holds: names noted before it filled up, and names
// only met after, are found all the same.
TEST(SpliceReference, world_with_more_header_texts_than_the_index_holds) {
    TempDir dir;
    CapturedRun run;
    ProgramState& p = run.state();
    p.baseName = "W";
    CreateForWriting(p.sceneOut, "W.WRL");
    std::string expected;
    const int count = int(LineIndex::kMostKeys) + 2000;
    for (int i = 0; i < count; i++) Append(p, expected, " Separator { #K" + std::to_string(i));
    Random r(7);
    for (int i : {5, count - 10, 5, count - 1000, 3, count - 10}) {
        const std::string name = "K" + std::to_string(i);
        Append(p, expected, " Separator { #" + name);
        Append(p, expected, "  Material { }");
        p.objectName = ShortText(name.data(), name.size());
        const MeshJob job = r.Job();
        expected = ReferenceSplice(expected, p.objectName, job);
        MaterialSplice(p, job);
        ASSERT_EQ(p.io.code, 0);
        ASSERT_EQ(WorldSoFar(p.sceneOut), expected) << name;
    }
    CloseLineFile(p.sceneOut);
    EndMaterialSplices(p);
}

TEST(SpliceReference, leftover_work_file_leaves_world_and_leftover_as_they_were) {
    TempDir dir;
    CapturedRun run;
    ProgramState& p = run.state();
    p.baseName = "W";
    CreateForWriting(p.sceneOut, "W.WRL");
    WriteLine(p.sceneOut, " Separator { #BOX");
    WriteLine(p.sceneOut, "  Material { }");
    WriteBytes("temp.$$$", "left over\r\n");
    p.objectName = "BOX";
    Random r(3);
    MaterialSplice(p, r.Job());
    EXPECT_NE(p.io.code, 0);
    CloseLineFile(p.sceneOut);
    EndMaterialSplices(p);
    EXPECT_EQ(ReadBytes("W.WRL"), Dos({" Separator { #BOX", "  Material { }"}));
    EXPECT_EQ(ReadBytes("temp.$$$"), "left over\r\n");
}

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

Links LookUp(ProgramState& p, const std::string& name) {
    p.objectName = ShortText(name.data(), name.size());
    const ObjectLinks links = LookUpObject(p);
    EXPECT_EQ(links.hasAnchor, links.anchorUrl.len > 0);
    EXPECT_EQ(links.hasTexture, links.textureName.len > 0);
    EXPECT_NE(p.listIn.state, FileState::Closed) << "the scanner closes the list";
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
        list += line + (r.Chance(0.1) ? "\r" : "\r\n");
    }
    if (r.Chance(0.2)) list += "obj=\"Late\"\x1a obj=\"Box\"\r\n"; // nothing after the end mark
    return list;
}

const std::vector<std::string> kLookups = {"BOX",   "BOX01", "",        " THE WORLD", "SAIL",
                                           "SAIL ", "LATE",  "MISSING", "S"};

// Lists old enough to be indexed give the answers of a read from the first line, also once
// they have changed between lookups, in place or by a new file under the name.
TEST(ListReference, settled_lists_give_the_answers_of_a_fresh_read) {
    TempDir dir;
    constexpr int kLists = 60;
    std::vector<std::string> lists;
    for (int i = 0; i < kLists; i++) {
        Random r(unsigned(100 + i));
        lists.push_back(RandomList(r, 1 + int(r.Below(30))));
        WriteBytes("L" + std::to_string(i) + ".LST", lists.back());
    }
    // Larger than the index: objects beyond the ones it holds are read for all the same.
    std::string crowded;
    for (unsigned i = 0; i < LineIndex::kMostKeys + 3000; i++)
        crowded += "obj=\"o" + std::to_string(i) + "\" url=\"u" + std::to_string(i) + "\"\r\n";
    WriteBytes("CROWDED.LST", crowded);
    sleep(3); // older than the time a change could hide in

    for (int i = 0; i < kLists; i++) {
        SCOPED_TRACE("list " + std::to_string(i));
        const std::string base = "L" + std::to_string(i), name = base + ".LST";
        CapturedRun run;
        ProgramState& p = run.state();
        p.baseName = ShortText(base.c_str());
        Random r(unsigned(500 + i));
        for (int k = 0; k < 20; k++) {
            const std::string& object = kLookups[r.Below(kLookups.size())];
            EXPECT_EQ(LookUp(p, object), ReferenceLookUp(name, ShortText(object.c_str())))
                << "lookup of \"" << object << '"';
        }
        EXPECT_TRUE(p.listIndexed);
        // A change of the same size within the same second, its modification time put back:
        // the change time still tells.
        struct stat before;
        stat(name.c_str(), &before);
        std::string changed = ReadBytes(name);
        for (char& c : changed)
            if (c == '1') c = '7';
        WriteBytes(name, changed);
        const timespec times[2] = {before.st_atim, before.st_mtim};
        utimensat(AT_FDCWD, name.c_str(), times, 0);
        // And a new file under the name.
        if (i % 2 == 0) {
            WriteBytes("NEW.LST", RandomList(r, 20));
            rename("NEW.LST", name.c_str());
        }
        for (const std::string& object : kLookups)
            EXPECT_EQ(LookUp(p, object), ReferenceLookUp(name, ShortText(object.c_str())))
                << "after the change, lookup of \"" << object << '"';
        CloseLineFile(p.listIn);
    }

    CapturedRun run;
    ProgramState& p = run.state();
    p.baseName = "CROWDED";
    for (unsigned i : {0u, 17u, LineIndex::kMostKeys - 1, LineIndex::kMostKeys,
                       LineIndex::kMostKeys + 2999, LineIndex::kMostKeys + 3000}) {
        const std::string object = "O" + std::to_string(i);
        EXPECT_EQ(LookUp(p, object), ReferenceLookUp("CROWDED.LST", ShortText(object.c_str())))
            << object;
    }
    EXPECT_TRUE(p.listIndexed);
    CloseLineFile(p.listIn);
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
        if (FindInUpper("MATERIALNAME", line) > 0 && FindInUpper(name, line) > 0) {
            job.materialFound = true;
            for (ShortText& body : job.materialLines) body = ReadLine(*library);
        }
    } while (!AtEndOfFile(*library));
    CloseLineFile(*library);
    return job;
}

std::string RandomLibrary(Random& r) {
    static const std::vector<std::string> names = {"Glass", "GLASS 2", "Red", "red plastic",
                                                   "Steel"};
    std::string library;
    for (int entry = int(r.Below(8)); entry > 0; entry--) {
        library += "MaterialName " + names[r.Below(names.size())] + "\r\n";
        for (int line = int(r.Below(8)); line > 0; line--)
            library += "diffuseColor 0." + std::to_string(r.Below(1000)) + " 0 0\r\n";
    }
    return library;
}

// A library old enough to be remembered gives the answers of a fresh read at every lookup, also
// once it has changed between lookups, in place or by a new file under the name.
TEST(LibraryReference, settled_libraries_give_the_answers_of_a_fresh_read) {
    TempDir dir;
    const std::vector<std::string> lookups = {"GLASS", "RED", "RED PLASTIC", "STEEL", "WOOD", ""};
    Random r(41);
    WriteBytes("MATERIAL.DEF", RandomLibrary(r));
    sleep(3); // older than the time a change could hide in
    CapturedRun run;
    ProgramState& p = run.state();
    for (int round = 0; round < 8; round++) {
        SCOPED_TRACE("round " + std::to_string(round));
        for (int k = 0; k < 12; k++) {
            const std::string& name = lookups[r.Below(lookups.size())];
            p.currentLine = ShortText(("MATERIAL:\"" + name + "\"").c_str());
            MeshJob job;
            MaterialLibrary(p, job);
            const MeshJob expected = ReferenceMaterial(ShortText(name.c_str()));
            ASSERT_EQ(job.materialFound, expected.materialFound) << name;
            for (int i = 0; i < 6 && job.materialFound; i++)
                ASSERT_EQ(Text(job.materialLines[i]), Text(expected.materialLines[i])) << name;
        }
        // Only the first library is settled; the memos of its lookups must not answer for
        // the changed ones that follow.
        if (round == 0) {
            EXPECT_GT(p.materialMemoCount, 0) << "a settled library is remembered";
        }
        // The same size within the same second, its modification time put back: the change
        // time still tells. Every other round a new file under the name.
        struct stat before;
        stat("MATERIAL.DEF", &before);
        std::string changed = ReadBytes("MATERIAL.DEF");
        for (char& c : changed)
            if (c >= '0' && c <= '8') c++;
        WriteBytes("MATERIAL.DEF", changed);
        const timespec times[2] = {before.st_atim, before.st_mtim};
        utimensat(AT_FDCWD, "MATERIAL.DEF", times, 0);
        if (round % 2 == 1) {
            WriteBytes("NEW.DEF", RandomLibrary(r));
            rename("NEW.DEF", "MATERIAL.DEF");
        }
    }
}

// A missing library is missing only until a file comes under its name, in any case of it.
TEST(LibraryReference, a_library_that_comes_and_goes) {
    TempDir dir;
    CapturedRun run;
    ProgramState& p = run.state();
    auto found = [&p] {
        p.currentLine = "MATERIAL:\"GLASS\"";
        MeshJob job;
        MaterialLibrary(p, job);
        return job.materialFound;
    };
    EXPECT_FALSE(found());
    EXPECT_FALSE(found()) << "still none";
    WriteBytes("material.def", "MaterialName Glass\r\n");
    EXPECT_TRUE(found()) << "one come under another case of the name";
    unlink("material.def");
    EXPECT_FALSE(found()) << "gone again";
}

} // namespace
