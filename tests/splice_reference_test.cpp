// The material splice against the straightforward algorithm it replaces: the same bytes on many
// random worlds, including the awkward ones (names met twice, an object named " THE WORLD",
// names that begin or end others, texts holding "{ #", blocks that stay in the world's buffer
// and blocks that outgrow it, many keys).
#include "platform/fault_seam.h"
#include "scene/material_splice.h"
#include "scene/world_lines.h"
#include "tests/support.h"
#include "textkit/text_ops.h"

#include <gtest/gtest.h>

#include <algorithm>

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

// --- Random world lines --------------------------------------------------------------------

const std::vector<std::string> kNames = {"BOX",   "BOX01", "OX",     " THE WORLD",         "",
                                         "A{ #B", "B",     "{ #BOX", std::string(240, 'N')};

struct Random {
    std::mt19937 engine;
    explicit Random(unsigned seed) : engine(seed) {}
    size_t Below(size_t n) { return std::uniform_int_distribution<size_t>(0, n - 1)(engine); }
    bool Chance(double p) { return std::uniform_real_distribution<double>(0, 1)(engine) < p; }
    const std::string& Name() { return kNames[Below(kNames.size())]; }

    // Any byte but CR, LF and the end mark, which no world line can hold.
    std::string Bytes(size_t count) {
        std::string s;
        while (s.size() < count) {
            const char c = char(1 + Below(255));
            if (c != '\r' && c != '\n' && c != '\x1a') s += c;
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

void Append(SceneState& p, std::string& expected, const std::string& line) {
    PutWorldLine(p, ShortText(line.data(), line.size()));
    expected += line.substr(0, 255) + "\r\n";
}

// The world materials a block's second line is made of: none (no ambient light line), the
// usual one, and one holding a header's key.
const std::vector<std::string> kWorldMaterials = {
    "", "Material { ambientColor 0.3  0.3  0.3 diffuseColor 0.3  0.3  0.3 }",
    "Material { ambientColor { #BOX diffuseColor 1 }"};

// Starts an object block as the mesh writer does: its header and the world material line, with
// the block's place and whether its header is the first world line of its key.
MeshJob StartBlock(SceneState& p, std::string& expected, const std::string& name,
                   const std::string& worldMaterial) {
    MeshJob job;
    p.objectName = ShortText(name.data(), name.size());
    p.worldMaterial = ShortText(worldMaterial.data(), worldMaterial.size());
    job.blockStart = FilePosition(p.sceneOut);
    HoldFrom(p.sceneOut, job.blockStart);
    const std::string header = " Separator { #" + name;
    job.ownHeaderFirst = NoteWorldLine(p, ShortText(header.data(), header.size()));
    WriteLine(p.sceneOut, ShortText(header.data(), header.size()));
    expected += header + "\r\n";
    Append(p, expected, " " + worldMaterial);
    return job;
}

void GiveMaterial(MeshJob& job, const MeshJob& material) {
    job.materialFound = true;
    for (int i = 0; i < 6; i++) job.materialLines[i] = material.materialLines[i];
}

// How many splices went through the work file, of how many.
// A folder of its own with phase 1's world W.WRL open for writing.
struct WorldBeingWritten {
    TempDir dir;
    CapturedRun run;
    WorldBeingWritten() {
        scene().baseName = "W";
        scene().worldFile = "W.WRL";
        CreateForWriting(scene().sceneOut, "W.WRL");
    }
    SceneState& scene() { return run.state().scene; }
};

struct SpliceWays {
    long throughWorkFile = 0, all = 0;
};

// One world grown by lines and splices in turn, compared with the reference after each splice.
// Most splices follow a block begun as the mesh writer begins one, of up to blockLines lines;
// the others are asked of a world whose last lines are anything.
void CompareSplices(SceneState& p, Random& r, int splices, int linesBetween, int blockLines,
                    SpliceWays& ways) {
    p.baseName = "W";
    p.worldFile = "W.WRL";
    CreateForWriting(p.sceneOut, "W.WRL");
    std::string expected;
    for (int s = 0; s < splices; s++) {
        for (int n = int(r.Below(size_t(linesBetween) + 1)); n > 0; n--)
            Append(p, expected, r.WorldLine());
        // Now and then a name that no world line holds yet, which long worlds hardly leave.
        const std::string name = r.Chance(0.3) ? "NEW" + std::to_string(s) : r.Name();
        MeshJob job;
        if (r.Chance(0.7)) {
            job = StartBlock(p, expected, name, kWorldMaterials[r.Below(kWorldMaterials.size())]);
            for (int n = int(r.Below(size_t(blockLines) + 1)); n > 0; n--)
                Append(p, expected, r.WorldLine());
        }
        p.objectName = ShortText(name.data(), name.size());
        GiveMaterial(job, r.Job());
        expected = ReferenceSplice(expected, p.objectName, job);
        dos::DisarmFault(); // the counts from 0
        MaterialSplice(p, job);
        ways.throughWorkFile += dos::FileOpCount(dos::FileOp::Rename) > 0;
        ways.all++;
        ASSERT_EQ(p.io.code, 0);
        EXPECT_FALSE(Exists("TEMP.$$$")) << "a work file left between splices";
        ASSERT_EQ(WorldSoFar(p.sceneOut), expected)
            << "splice " << s + 1 << " for \"" << name << '"';
        ASSERT_EQ(FilePosition(p.sceneOut), expected.size());
    }
    Append(p, expected, "} #The End of The WoRLd");
    CloseLineFile(p.sceneOut);
    EXPECT_EQ(p.io.code, 0);
    EXPECT_FALSE(Exists("TEMP.$$$"));
    EXPECT_EQ(ReadBytes("W.WRL"), expected);
}

TEST(SpliceReference, random_worlds_give_the_bytes_of_the_whole_copy) {
    SpliceWays ways;
    for (unsigned seed = 1; seed <= 250; seed++) {
        SCOPED_TRACE("seed " + std::to_string(seed));
        TempDir dir;
        CapturedRun run;
        Random r(seed);
        CompareSplices(run.state().scene, r, 1 + int(r.Below(8)), seed % 5 == 0 ? 0 : 12, 3, ways);
        if (HasFatalFailure()) return;
    }
    EXPECT_GT(ways.throughWorkFile, 0);
    EXPECT_LT(ways.throughWorkFile, ways.all) << "no splice made in the buffer";
}

// Worlds of several buffers: the header, the block and its rest each may lie across a buffer's
// end, or already on disk, with more or less of the world before them, and blocks shorter and
// longer than half the buffer (so that splices go each of their ways).
TEST(SpliceReference, worlds_past_the_buffers_give_the_bytes_of_the_whole_copy) {
    SpliceWays ways;
    for (unsigned seed = 1000; seed < 1040; seed++) {
        SCOPED_TRACE("seed " + std::to_string(seed));
        TempDir dir;
        CapturedRun run;
        Random r(seed);
        CompareSplices(run.state().scene, r, 2 + int(r.Below(4)), 4000, seed % 2 ? 3000 : 600,
                       ways);
        if (HasFatalFailure()) return;
    }
    EXPECT_GT(ways.throughWorkFile, 0);
    EXPECT_LT(ways.throughWorkFile, ways.all) << "no splice made in the buffer";
}

// Many distinct header texts: names noted long before, and names met only once, are found all
// the same, and a block whose name was met before gets its material after the first of them.
TEST(SpliceReference, world_with_many_header_texts) {
    WorldBeingWritten world;
    SceneState& p = world.scene();
    std::string expected;
    const int count = 70000;
    for (int i = 0; i < count; i++) Append(p, expected, " Separator { #K" + std::to_string(i));
    Random r(7);
    for (int i : {5, count - 10, 5, count - 1000, count + 3, 3, count + 3, count - 10}) {
        const std::string name = "K" + std::to_string(i);
        MeshJob job = StartBlock(p, expected, name, kWorldMaterials[1]);
        Append(p, expected, "  Separator { Coordinate3 {");
        GiveMaterial(job, r.Job());
        expected = ReferenceSplice(expected, p.objectName, job);
        MaterialSplice(p, job);
        ASSERT_EQ(p.io.code, 0);
        ASSERT_EQ(WorldSoFar(p.sceneOut), expected) << name;
    }
    CloseLineFile(p.sceneOut);
    EXPECT_EQ(ReadBytes("W.WRL"), expected);
}

// A work file left in the folder fails a splice that needs it, with the world and the leftover
// as they were; a splice in the world's buffer never touches it.
TEST(SpliceReference, leftover_work_file) {
    for (const bool ownHeaderFirst : {false, true}) {
        SCOPED_TRACE(ownHeaderFirst ? "the block in the buffer" : "an earlier line of the key");
        WorldBeingWritten world;
        SceneState& p = world.scene();
        std::string expected;
        if (!ownHeaderFirst) Append(p, expected, "   { #box");
        MeshJob job = StartBlock(p, expected, "BOX", "");
        ASSERT_EQ(job.ownHeaderFirst, ownHeaderFirst);
        WriteBytes("temp.$$$", "left over\r\n");
        Random r(3);
        GiveMaterial(job, r.Job());
        const std::string spliced = ReferenceSplice(expected, p.objectName, job);
        MaterialSplice(p, job);
        EXPECT_EQ(TakeIoStatus(p.io) != 0, !ownHeaderFirst);
        CloseLineFile(p.sceneOut);
        EXPECT_EQ(ReadBytes("W.WRL"), ownHeaderFirst ? spliced : expected);
        EXPECT_EQ(ReadBytes("temp.$$$"), "left over\r\n");
        const std::vector<std::string> entries = Entries(".");
        EXPECT_EQ(
            std::count_if(entries.begin(), entries.end(),
                          [](const std::string& e) { return e == "TEMP.$$$" || e == "temp.$$$"; }),
            1)
            << "no second work file";
    }
}

} // namespace
