// Every file operation of whole runs failed in turn, with each code it can really raise: the run
// notices, touches nothing it should not, and never loses a world.
#include "platform/dos_files.h"
#include "platform/fault_seam.h"
#include "run/conversion_run.h"
#include "tests/support.h"
#include "textkit/work_file.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>
#ifndef _WIN32 // links and locks of the leftover work files
#include <sys/file.h>
#endif
#ifdef __linux__ // the memory limits: the process's mappings and its heap as Linux tells them
#include <malloc.h>
#include <sys/resource.h>
#endif

#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <set>
#include <string>
#include <vector>

namespace {

using dos::FileOp;

const std::string kSucceed = "Converting succeed.\r\n";
const std::string kFailed = "Converting failed !\r\n";
const std::string kPhase1Error = "Disk access error on phase 1.\r\n";
const std::string kPhase2Error = "Disk access error on phase 2.\r\n";

// --- Scenes -------------------------------------------------------------------------------

const std::string kHeader =
    Dos({"Ambient light color: Red=0.3 Green=0.3 Blue=0.3", "", "Named object: \"Camera01\"",
         "Camera (100.000000mm lens)", "Position:  X:0.0 Y:-120.0 Z:40.0", ""});

std::string MeshStart(const std::string& name, int faces) {
    return "Named object: \"" + name + "\"\r\n" +
           "Tri-mesh, Vertices: 3     Faces: " + std::to_string(faces) + "\r\n" +
           Dos({"Vertex list:", "Vertex 0:  X:0.0     Y:0.0     Z:0.0",
                "Vertex 1:  X:1.0     Y:0.0     Z:0.0", "Vertex 2:  X:0.0     Y:1.0     Z:0.0",
                "Face list:"});
}

const std::string kFace = Dos({"Face 0:    A:0 B:1 C:2 AB:1 BC:1 CA:1"});
const std::string kSmoothing = Dos({"Smoothing:  1"});

// A mesh of two triangles, each face followed by its material line when one is given: the
// lookup happens at the first one, since the face list ends with its last face.
std::string Mesh(const std::string& name, const std::string& material = "") {
    const std::string materialLine = material.empty() ? "" : "Material:\"" + material + "\"\r\n";
    return MeshStart(name, 2) + kFace + materialLine + kSmoothing +
           Dos({"Face 1:    A:0 B:2 C:1 AB:1 BC:1 CA:1"}) + materialLine + kSmoothing + "\r\n";
}

const std::string kLibrary =
    Dos({"Material library of the sample scenes", "", "MaterialName Red plastic",
         "ambientColor 0.2 0 0", "diffuseColor 0.8 0 0", "specularColor 1 1 1",
         "emissiveColor 0 0 0", "shininess 0.5", "transparency 0", "", "MaterialName Glass",
         "ambientColor 0 0 0", "diffuseColor 0.6 0.8 1", "specularColor 1 1 1",
         "emissiveColor 0 0 0", "shininess 0.9", "transparency 0.7"});

// A mesh whose material line straddles the end of the first block the scene is read in: the
// read that would bring the rest of that line is the second read of the scene.
std::string MaterialLineAcrossReadBlock() {
    const std::string start = kHeader + MeshStart("Hull", 1);
    const std::string material = "Material:\"Red plastic\"\r\n";
    const size_t before = 13; // Material:"Red
    size_t padding = LineFile::kBufferSize - before - start.size();
    std::string pad;
    while (padding >= 200) {
        pad += std::string(98, ' ') + "\r\n";
        padding -= 100;
    }
    pad += std::string(padding - 2, ' ') + "\r\n";
    return start + pad + material + kFace + kSmoothing + "\r\n" + Mesh("Mast");
}

// A mesh of that many vertices and two faces, each with its material line, looked up at the
// first (the face list ends with its last face). Each vertex takes about 30 bytes of world.
std::string LongMesh(const std::string& name, const std::string& material, int vertices) {
    std::string mesh = "Named object: \"" + name +
                       "\"\r\nTri-mesh, Vertices: " + std::to_string(vertices) +
                       "     Faces: 2\r\nVertex list:\r\n";
    for (int v = 0; v < vertices; v++)
        mesh += "Vertex " + std::to_string(v) + ":  X:" + std::to_string(v) +
                ".5     Y:0.25     Z:-1.0\r\n";
    const std::string materialLine = "Material:\"" + material + "\"\r\n";
    return mesh + "Face list:\r\n" + kFace + materialLine + kSmoothing +
           Dos({"Face 1:    A:0 B:2 C:1 AB:1 BC:1 CA:1"}) + materialLine + kSmoothing + "\r\n";
}

// Meshes whose world blocks outgrow the world's buffer (more than all of it) before their
// materials are found, the second one also what is held in memory (a mebibyte), so that it goes
// on in the work file and is copied back from there.
std::string BlocksPastTheWorldBuffer() {
    return kHeader + Mesh("Mast", "Glass") + LongMesh("Hull", "Red plastic", 10000) +
           LongMesh("Sail", "Glass", 40000);
}

// Two meshes whose materials are found, the second one's block reaching past the world's first
// full buffer while it takes less than half of it: the block stays in the buffer across the
// flush, and the second splice rewrites it there.
std::string BlockKeptAcrossAFlush() {
    return kHeader + LongMesh("Mast", "Glass", 4500) + LongMesh("Hull", "Red plastic", 3500);
}

struct Scenario {
    const char* name;
    const char* word;                 // the first command-line word
    std::string folder;               // where the source lies: "" or "sub/"
    std::string scene, list, library; // list and library: "" when absent
    int spills = 0; // blocks that outgrow what is held before their material is known
};

std::vector<Scenario> Scenarios() {
    const std::string list = Dos({"obj=\"Sail\" url=\"sail.htm\" texture=\"cloth.gif\"",
                                  "obj=\"Box\" texture=\"wood.gif\""});
    return {
        {"plain_scene", "ship", "", kHeader + Mesh("Box") + Mesh("Cone"), "", ""},
        {"scene_with_an_object_list", "ship", "", kHeader + Mesh("Box") + Mesh("Sail"), list, ""},
        {"library_with_two_found_materials", "ship", "",
         kHeader + Mesh("Hull", "Red plastic") + Mesh("Mast", "Steel") + Mesh("Sail", "gLaSs"), "",
         kLibrary},
        {"two_objects_of_the_same_name", "ship", "",
         kHeader + Mesh("Box", "Red plastic") + Mesh("Box", "Glass"), list, kLibrary},
        {"world_in_a_subdirectory", "sub/ship", "sub/",
         kHeader + Mesh("Sail", "Red plastic") + Mesh("Hull"), list, kLibrary},
        {"material_line_across_a_read_block", "ship", "", MaterialLineAcrossReadBlock(), "",
         kLibrary},
        {"blocks_past_the_world_buffer", "ship", "", BlocksPastTheWorldBuffer(), "", kLibrary, 1},
        {"block_kept_back_across_a_flush", "ship", "", BlockKeptAcrossAFlush(), "", kLibrary},
    };
}

const Scenario& ScenarioNamed(const std::vector<Scenario>& scenarios, const std::string& name) {
    for (const Scenario& s : scenarios)
        if (s.name == name) return s;
    ADD_FAILURE() << "no scenario " << name;
    return scenarios.front();
}

// --- The case folder ----------------------------------------------------------------------

// The paths of a scenario's files in its folder, and the names the run forms for the source,
// the list and the library.
struct CaseFiles {
    std::string source, list, world, library;
    std::string sourceName, listName, libraryName;
};

CaseFiles FilesOf(const Scenario& s, const std::string& home) {
    const std::string base = s.folder + "SHIP"; // the folder as typed
    return {s.folder + "SHIP.ASC",  s.folder + "SHIP.LST", s.folder + "SHIP.WRL",
            "home/MATERIAL.DEF",    base + ".ASC",         base + ".LST",
            home + "\\MATERIAL.DEF"};
}

// The world of an earlier run, there when each trial starts: what a failed phase 1 must leave.
const std::string kEarlierWorld = "an earlier run's world\r\n";

// Writes the scenario's inputs and an earlier world into the current directory and answers the
// home variable. It names the folder from the current one, so that every trial forms the same
// names.
std::string PrepareCase(const Scenario& s) {
    const CaseFiles f = FilesOf(s, "");
    if (!s.folder.empty()) mkdir(s.folder.c_str(), 0755);
    mkdir("home", 0755);
    WriteBytes(f.source, s.scene);
    WriteBytes(f.world, kEarlierWorld);
    if (!s.list.empty()) WriteBytes(f.list, s.list);
    if (!s.library.empty()) WriteBytes(f.library, s.library);
    return "home";
}

// Every entry under the current directory, as relative paths.
void ListTree(const std::string& folder, std::set<std::string>& entries) {
    DIR* d = opendir(folder.empty() ? "." : folder.c_str());
    if (!d) return;
    while (dirent* e = readdir(d)) {
        const std::string name = e->d_name;
        if (name == "." || name == "..") continue;
        const std::string path = folder + name;
        entries.insert(path);
        struct stat st;
        if (lstat(path.c_str(), &st) == 0 && S_ISDIR(st.st_mode)) ListTree(path + "/", entries);
    }
    closedir(d);
}

std::set<std::string> Tree() {
    std::set<std::string> entries;
    ListTree("", entries);
    return entries;
}

bool EndsWith(const std::string& text, const std::string& tail) {
    return text.size() >= tail.size() &&
           text.compare(text.size() - tail.size(), tail.size(), tail) == 0;
}

// --- The clean run ------------------------------------------------------------------------

struct Operation {
    FileOp kind;
    std::string name; // "" for the operations on an open file
};

// What a clean run did: its operations, and the world as it stood before each of them: the
// bytes its file had stored (phase 1's new world under its own name while there is one), and
// those with the bytes still held back after them. A rewrite of
// the world begins with its rename to the work file, by a splice or by phase 2; the world as it
// stood then is the rewrite's source.
struct CleanRun {
    std::vector<Operation> operations;
    std::vector<std::string> stored, written; // before each operation
    std::vector<std::string> rewriteSources;
    std::vector<long> renames; // operation numbers, from 1
    std::string console, finalWorld;
    CaseFiles files; // with the names of the clean run's folder
};

CleanRun* recording = nullptr;
const ProgramState* recordingState = nullptr;
std::string recordedWorld;

void Record(FileOp kind, dos::Name name) {
    const std::string named = name.length ? std::string(name.bytes, name.length) : "";
    recording->operations.push_back({kind, named});
    const long n = long(recording->operations.size());
    // Phase 1's world; phase 2 writes through a file of its own, after phase 1 closed this one.
    const LineFile& out = recordingState->scene.sceneOut;
    const std::string newWorld = recordedWorld + ".$$$";
    std::string stored = ReadBytes(Exists(newWorld) ? newWorld : recordedWorld), written = stored;
    if (out.state == FileState::Writing)
        written.append(reinterpret_cast<const char*>(out.out), out.end);
    if (kind == FileOp::Link) { // phase 2 begins: the world is phase 1's, complete
        recording->renames.push_back(n);
        recording->rewriteSources.push_back(written);
    }
    recording->stored.push_back(std::move(stored));
    recording->written.push_back(std::move(written));
}

CleanRun RunClean(const Scenario& s) {
    TempDir dir;
    const std::string home = PrepareCase(s);
    CleanRun clean;
    clean.files = FilesOf(s, home);
    CapturedRun run;
    recording = &clean;
    recordingState = &run.state();
    recordedWorld = clean.files.world;
    dos::DisarmFault();
    dos::WatchFileOps(Record);
    ConversionRun(run.state(), s.word, home.c_str());
    dos::WatchFileOps(nullptr);
    recording = nullptr;
    recordingState = nullptr;
    clean.console = run.ConsoleText();
    clean.finalWorld = ReadBytes(recordedWorld);
    EXPECT_EQ(long(clean.operations.size()), dos::FileOpCount(FileOp::Any));
    return clean;
}

// --- What a fault at one operation must give ----------------------------------------------

// Why a fault goes unnoticed, by design, or "" when the run must report it.
enum class Invisible { No, SourceTest, ListTest, LibraryOpen };

Invisible InvisibleBecause(const CleanRun& clean, long k) {
    const auto& ops = clean.operations;
    const CaseFiles& f = clean.files;
    const Operation& op = ops[size_t(k - 1)];
    // The run tests for the source, then for the list, before phase 1 opens anything: those
    // tests answer false on any failure, which reads as a source or list that is not there.
    if (k <= 2) return Invisible::SourceTest;
    if (k <= 4 &&
        (op.name == f.listName || (op.kind == FileOp::Close && ops[2].name == f.listName)))
        return Invisible::ListTest;
    // The first lookup opens the library to read it whole; a failure there reads as a library
    // that is not there. Its reads and its close are ordinary operations.
    if (op.kind == FileOp::Open && op.name == f.libraryName) return Invisible::LibraryOpen;
    return Invisible::No;
}

std::vector<uint16_t> CodesOf(FileOp kind) {
    switch (kind) {
    case FileOp::Open:
    case FileOp::Create:
        return {dos::kFileNotFound, dos::kPathNotFound, dos::kTooManyOpenFiles, dos::kAccessDenied};
    case FileOp::Read: return {dos::kGeneralFailure};
    case FileOp::Write:
    case FileOp::Close: return {dos::kDiskFull};
    case FileOp::Rename:
    case FileOp::Replace:
    case FileOp::Link:
        return {dos::kFileNotFound, dos::kPathNotFound, dos::kAccessDenied, dos::kNotSameDevice};
    case FileOp::Sync:
    case FileOp::SyncFolder: return {dos::kGeneralFailure, dos::kDiskFull};
    case FileOp::Erase: return {dos::kFileNotFound, dos::kAccessDenied};
    case FileOp::Any: break;
    }
    return {};
}

const char* KindName(FileOp kind) {
    static const char* const names[] = {"open",  "create",      "read",    "write",
                                        "close", "rename",      "replace", "erase",
                                        "sync",  "sync folder", "link",    "any"};
    return names[int(kind)];
}

// A hung trial cannot report through the test framework: it says which one it was.
char hungTrial[200];

struct Totals {
    long runs = 0, operations = 0, trials = 0, faults = 0;
};

void Sweep(const Scenario& s, Totals& totals) {
    const CleanRun clean = RunClean(s);
    totals.runs++;
    ASSERT_TRUE(EndsWith(clean.console, kSucceed)) << s.name << ": the clean run failed";
    ASSERT_FALSE(clean.renames.empty());
    const long operations = long(clean.operations.size());
    totals.operations += operations;

    // Phase 1 is complete once phase 2 links its world to the work file, the run's only link;
    // phase 2 opens the world just before. Phase 1's world takes its name at the replace before.
    const long phase2 = clean.renames.back() - 1;
    long phase1Placed = 0;
    for (long n = 1; n < phase2; n++)
        if (clean.operations[size_t(n - 1)].kind == FileOp::Replace) phase1Placed = n;
    const std::string& phase1World = clean.rewriteSources.back();
    const std::string& finalWorld = clean.finalWorld;
    const std::string& sourceName = clean.files.sourceName;
    long phase1Open = 0;
    for (long n = 3; n <= operations && !phase1Open; n++)
        if (clean.operations[size_t(n - 1)].name == sourceName) phase1Open = n;

    // Every kind of operation that a conversion makes must be among those swept: a clean run
    // that recorded too little would make a sweep of nothing pass.
    std::set<int> kinds;
    for (const Operation& op : clean.operations) kinds.insert(int(op.kind));
    for (FileOp kind :
         {FileOp::Open, FileOp::Create, FileOp::Read, FileOp::Write, FileOp::Close, FileOp::Replace,
          FileOp::Erase, FileOp::Sync, FileOp::SyncFolder, FileOp::Link}) {
        EXPECT_TRUE(kinds.count(int(kind)))
            << s.name << ": the clean run made no " << KindName(kind);
        EXPECT_FALSE(CodesOf(kind).empty()) << "no fault code for " << KindName(kind);
    }

    for (long k = 1; k <= operations; k++) {
        const Operation& op = clean.operations[size_t(k - 1)];
        for (uint16_t code : CodesOf(op.kind)) {
            totals.trials++;
            const std::string trial = std::string(s.name) + " N=" + std::to_string(k) + " (" +
                                      KindName(op.kind) + " " + op.name + ", code " +
                                      std::to_string(code) + ")";
            SCOPED_TRACE(trial);
            std::snprintf(hungTrial, sizeof hungTrial, "fault sweep: hung in %s\n", trial.c_str());
            TempDir dir;
            const std::string home = PrepareCase(s);
            const CaseFiles f = FilesOf(s, home);
            dos::ArmFault(FileOp::Any, k, code);
            ArmHangGuard(20, hungTrial);
            const std::string console = RunConversion(s.word, home.c_str());
            DisarmHangGuard();
            const bool fired = dos::FaultFired();
            dos::DisarmFault();
            totals.runs++;
            totals.faults += fired;
            EXPECT_TRUE(fired) << "the run did not reach operation " << k;

            // The inputs stay as they were.
            EXPECT_EQ(ReadBytes(f.source), s.scene);
            EXPECT_EQ(ReadBytes(f.list), s.list);
            EXPECT_EQ(ReadBytes(f.library), s.library);

            // The verdict.
            const Invisible invisible = InvisibleBecause(clean, k);
            if (invisible == Invisible::SourceTest) {
                EXPECT_TRUE(EndsWith(console, "SHIP.ASC is not found !\r\n")) << console;
            } else if (invisible != Invisible::No) {
                // The list or the library then counts as missing: a run without it.
                EXPECT_TRUE(EndsWith(console, kSucceed)) << console;
            } else {
                EXPECT_TRUE(EndsWith(console, kFailed)) << console;
            }
            const bool phase1SetUp = k == phase1Open || k == phase1Open + 1;
            const bool phase2SetUp = k >= phase2 && k <= phase2 + 2;
            EXPECT_EQ(console.find(kPhase1Error) != std::string::npos, phase1SetUp) << console;
            EXPECT_EQ(console.find(kPhase2Error) != std::string::npos, phase2SetUp) << console;

            // Only the expected files. The work file may stay only where erasing it was the
            // operation that failed: nothing else could have removed it.
            const bool workFileKept = op.kind == FileOp::Erase;
            std::set<std::string> allowed = {f.source, "home"};
            if (!s.folder.empty()) allowed.insert(s.folder.substr(0, s.folder.size() - 1));
            if (!s.list.empty()) allowed.insert(f.list);
            if (!s.library.empty()) allowed.insert(f.library);
            allowed.insert(f.world);
            if (workFileKept) allowed.insert("TEMP.$$$");
            for (const std::string& entry : Tree())
                EXPECT_TRUE(allowed.count(entry)) << "unexpected " << entry;
            const bool workFile = Exists("TEMP.$$$");
            const std::string world = ReadBytes(f.world), work = ReadBytes("TEMP.$$$");

            // No world lost. Once phase 1 is complete, a complete world is its world or the
            // compacted one, byte for byte, and it is under the world's name: one fault never
            // stops the two operations that put a world back. Where the erase of the work
            // file failed, the compacted world is in place and the work file holds phase 1's.
            if (k >= phase2) {
                EXPECT_TRUE(world == phase1World || world == finalWorld)
                    << "no complete world under " << f.world;
                if (workFile) {
                    EXPECT_EQ(work, phase1World);
                }
            } else if (invisible == Invisible::ListTest || invisible == Invisible::LibraryOpen) {
                EXPECT_TRUE(EndsWith(world, "} #The End of The WoRLd\r\n"))
                    << "a run that succeeded without a complete world";
            } else if (k > phase1Placed) {
                // Phase 1's world took its name, but it could not be closed or its folder could
                // not be stored: the run fails with the world in place.
                EXPECT_TRUE(op.kind == FileOp::Close || op.kind == FileOp::SyncFolder);
                EXPECT_EQ(world, phase1World);
            } else if (invisible == Invisible::No) {
                // Phase 1 failed: the earlier world is exactly as it was. Where the work file's
                // erase failed, it holds the mark and the rest of a block that outgrew what is
                // held.
                EXPECT_EQ(world, kEarlierWorld) << "phase 1 failed and the last world changed";
                if (op.kind == FileOp::Erase) {
                    const std::string mark = std::string(kWorkFileMark.data, kWorkFileMark.len);
                    ASSERT_EQ(work.compare(0, mark.size() + 2, mark + "\r\n"), 0) << work;
                    EXPECT_GT(work.size(), mark.size() + 2);
                    EXPECT_NE(phase1World.find(work.substr(mark.size() + 2)), std::string::npos);
                }
            } else {
                EXPECT_EQ(world, kEarlierWorld);
            }
        }
    }
}

TEST(FaultSweep, every_operation_of_whole_runs) {
    Totals totals;
    const std::vector<Scenario> scenarios = Scenarios();
    ASSERT_FALSE(scenarios.empty());
    for (const Scenario& s : scenarios) {
        const Totals before = totals;
        Sweep(s, totals);
        // Each scenario swept: a trial for each operation at least, and a fault in each trial.
        const long operations = totals.operations - before.operations;
        const long trials = totals.trials - before.trials;
        EXPECT_GT(operations, 0) << s.name;
        EXPECT_GE(trials, operations) << s.name;
        EXPECT_EQ(totals.faults - before.faults, trials) << s.name;
        EXPECT_EQ(totals.runs - before.runs, trials + 1) << s.name << ": its clean run and trials";
    }
    std::printf("fault sweep: %zu scenarios, %ld runs, %ld operations swept, %ld faults "
                "injected\n",
                scenarios.size(), totals.runs, totals.operations, totals.faults);
}

// Where a splice is made: in the memory that holds the block, whatever the names; the world is
// never renamed before phase 2 nor read under its own name, and only a block that outgrows what
// is held uses the work file (made, opened for the copy back, erased).
TEST(FaultSweep, splices_use_the_work_file_only_for_outgrown_blocks) {
    const std::vector<Scenario> scenarios = Scenarios();
    for (const Scenario& s : scenarios) {
        SCOPED_TRACE(s.name);
        const CleanRun clean = RunClean(s);
        ASSERT_FALSE(clean.renames.empty());
        const long phase2 = clean.renames.back() - 1;
        const std::string world = s.folder + "SHIP.WRL";
        long worldReads = 0, splices = 0, workFileOps = 0, firstWrite = 0;
        for (long k = 1; k < phase2; k++) {
            const Operation& op = clean.operations[size_t(k - 1)];
            if (op.kind == FileOp::Open && op.name == world) worldReads++;
            if (op.kind == FileOp::Rename) splices++;
            if (op.name == "TEMP.$$$") workFileOps++;
            if (op.kind == FileOp::Write && !firstWrite) firstWrite = k;
        }
        EXPECT_EQ(worldReads, 0);
        EXPECT_EQ(splices, 0);
        EXPECT_EQ(workFileOps, 3 * s.spills) << "its making, its opening for the copy, its erase";
        if (std::string(s.name) == "block_kept_back_across_a_flush") {
            // The first flush of the world comes while the second block is in the buffer, and
            // hands over only what lies before it.
            ASSERT_GT(firstWrite, 0);
            const size_t w = size_t(firstWrite - 1);
            EXPECT_NE(clean.written[w].find(" Separator { #HULL"), std::string::npos);
#ifndef _WIN32 // there the run's new world is open for its deletion: no one else may open it
            EXPECT_NE(clean.stored[w + 1].find(" Separator { #MAST"), std::string::npos);
            EXPECT_EQ(clean.stored[w + 1].find(" Separator { #HULL"), std::string::npos);
#endif
        }
    }
}

// A work file left in the folder, in any letter case, is never replaced: the rewrite that meets
// it fails and leaves the leftover untouched. Splices made in memory never meet it: phase 2
// does, or a block that outgrows what is held.
TEST(FaultSweep, leftover_work_file) {
    const std::vector<Scenario> scenarios = Scenarios();
    struct Case {
        const char* name;
        const Scenario& scenario;
        const char* leftover;
        bool phase2; // phase 2 meets it (else the block that outgrows what is held)
    };
    const std::vector<Case> cases = {
        {"phase_2_meets_it", ScenarioNamed(scenarios, "plain_scene"), "temp.$$$", true},
        {"splices_in_the_buffer_pass_it",
         ScenarioNamed(scenarios, "library_with_two_found_materials"), "TEMP.$$$", true},
        {"a_splice_for_a_name_met_before_passes_it",
         ScenarioNamed(scenarios, "two_objects_of_the_same_name"), "TEMP.$$$", true},
        {"an_outgrown_block_meets_it", ScenarioNamed(scenarios, "blocks_past_the_world_buffer"),
         "Temp.$$$", false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const CleanRun clean = RunClean(c.scenario);
        TempDir dir;
        const std::string home = PrepareCase(c.scenario);
        const std::string leftover = "left over by an earlier run\r\n";
        WriteBytes(c.leftover, leftover);
        const std::string console = RunConversion(c.scenario.word, home.c_str());
        EXPECT_TRUE(EndsWith(console, kFailed)) << console;
        EXPECT_EQ(console.find(kPhase2Error) != std::string::npos, c.phase2) << console;
        EXPECT_EQ(ReadBytes(c.leftover), leftover);
        const CaseFiles f = FilesOf(c.scenario, home);
        EXPECT_EQ(ReadBytes(f.world), c.phase2 ? clean.rewriteSources.back() : kEarlierWorld);
        EXPECT_EQ(ReadBytes(f.source), c.scenario.scene);
    }
}

// A work file that a stopped run provably left is erased by the next run, which says so and
// converts: one more name of the world (phase 2's), or one that begins with the mark (the rest
// of an outgrown block). One that a live run holds open, or that is no run's, stays and stops
// the rewrite that meets it.
#ifndef _WIN32
TEST(FaultSweep, work_file_left_by_a_stopped_run) {
    const std::vector<Scenario> scenarios = Scenarios();
    const Scenario& plain = ScenarioNamed(scenarios, "plain_scene");
    const std::string mark = std::string(kWorkFileMark.data, kWorkFileMark.len) + "\r\n";
    const std::string erased = "korvexa: TEMP.$$$, left by a run that was stopped, is erased\n";
    struct Case {
        const char* name;
        void (*leave)(const std::string& mark);
        bool held; // a live run has it open
        bool cleared;
    };
    const std::vector<Case> cases = {
        {"one_more_name_of_the_world", [](const std::string&) { link("SHIP.WRL", "TEMP.$$$"); },
         false, true},
        {"marked_rest_of_a_block",
         [](const std::string& m) { WriteBytes("TEMP.$$$", m + "    0 , 1 , 2 , -1,\r\n"); }, false,
         true},
        {"marked_and_held_by_a_live_run", [](const std::string& m) { WriteBytes("TEMP.$$$", m); },
         true, false},
        {"another_name_of_another_file",
         [](const std::string&) {
             WriteBytes("other", "the user's\r\n");
             link("other", "TEMP.$$$");
         },
         false, false},
        {"the_mark_further_on", [](const std::string& m) { WriteBytes("TEMP.$$$", " " + m); },
         false, false},
    };
    const CleanRun clean = RunClean(plain);
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        TempDir dir;
        const std::string home = PrepareCase(plain);
        c.leave(mark);
        const std::string before = ReadBytes("TEMP.$$$");
        const int held = c.held ? open("TEMP.$$$", O_RDONLY) : -1;
        if (c.held) {
            ASSERT_EQ(flock(held, LOCK_SH), 0);
        }
        const WholeRun run = RunWhole(plain.word, home.c_str());
        if (held >= 0) close(held);
        if (c.cleared) {
            EXPECT_EQ(run.status, kRunSucceeded) << run.console << run.notes;
            EXPECT_EQ(run.notes, erased);
            EXPECT_EQ(ReadBytes("SHIP.WRL"), clean.finalWorld);
            EXPECT_FALSE(Exists("TEMP.$$$"));
        } else {
            EXPECT_EQ(run.status, kRunFailed);
            EXPECT_NE(run.console.find(kPhase2Error), std::string::npos) << run.console;
            EXPECT_EQ(ReadBytes("TEMP.$$$"), before);
            EXPECT_EQ(ReadBytes("SHIP.WRL"), clean.rewriteSources.back());
        }
        EXPECT_FALSE(Exists("SHIP.WRL.$$$"));
    }
}

#endif

// Sets a variable of the environment that the runs read, or clears it (value nullptr).
void SetVariable(const char* name, const char* value) {
#ifdef _WIN32
    _putenv_s(name, value ? value : "");
#else
    if (value)
        setenv(name, value, 1);
    else
        unsetenv(name);
#endif
}

// The seam's order for each world that takes the world's name: its last bytes written, the file
// stored, the rename, its close and the folder stored, with nothing in between; phase 2's work
// file goes before the compacted world's rename. KORVEXA_NOSYNC leaves out both syncs and
// nothing else.
TEST(FaultSweep, a_world_is_stored_before_it_takes_the_name) {
    for (const Scenario& s : Scenarios()) {
        SCOPED_TRACE(s.name);
        for (const bool sync : {true, false}) {
            if (!sync) SetVariable("KORVEXA_NOSYNC", "1");
            const CleanRun clean = RunClean(s);
            SetVariable("KORVEXA_NOSYNC", nullptr);
            const auto& ops = clean.operations;
            std::vector<size_t> replaces;
            for (size_t i = 0; i < ops.size(); i++)
                if (ops[i].kind == FileOp::Replace) replaces.push_back(i);
            ASSERT_EQ(replaces.size(), 2u) << "phase 1's world and the compacted one";
            for (size_t r : replaces) {
                ASSERT_GE(r, 2u);
                ASSERT_LT(r + 2, ops.size() + (sync ? 0 : 1));
                const size_t write = sync ? r - 2 : r - 1;
                EXPECT_EQ(ops[write].kind, FileOp::Write);
                EXPECT_EQ(ops[r].name, s.folder + "SHIP.WRL.$$$");
                EXPECT_EQ(ops[r + 1].kind, FileOp::Close);
                if (sync) {
                    EXPECT_EQ(ops[r - 1].kind, FileOp::Sync);
                    EXPECT_EQ(ops[r + 2].kind, FileOp::SyncFolder);
                    EXPECT_EQ(ops[r + 2].name, s.folder + "SHIP.WRL");
                }
            }
            long syncs = 0;
            for (const Operation& op : ops)
                syncs += op.kind == FileOp::Sync || op.kind == FileOp::SyncFolder;
            EXPECT_EQ(syncs, sync ? 4 : 0);
            const size_t link = size_t(clean.renames.back() - 1);
            EXPECT_GT(link, replaces[0] + (sync ? 2 : 1)) << "phase 2 links a stored world";
            bool workFileErased = false;
            for (size_t i = link; i < replaces[1]; i++)
                workFileErased |= ops[i].kind == FileOp::Erase && ops[i].name == "TEMP.$$$";
            EXPECT_TRUE(workFileErased);
            EXPECT_TRUE(EndsWith(clean.console, kSucceed));
        }
    }
}

// --- glTF runs ---------------------------------------------------------------------------

std::vector<Operation>* glTFRecording = nullptr;
void RecordGltf(FileOp kind, dos::Name name) {
    glTFRecording->push_back({kind, name.length ? std::string(name.bytes, name.length) : ""});
}

// The sample as --glb and as --gltf, with a fault at each file operation of the run in turn.
// The files of the last run stand beside the scene; a run that fails leaves them as they were,
// or, where a rename fails once others have taken their names, those before it new and the
// document still the last one: a document never names a file of another run. Nothing stays
// under a temporary name, and a run that succeeds writes what a run without faults writes.
TEST(FaultSweep, glb_and_gltf_runs_keep_the_last_files) {
    const std::string sample = std::string(KORVEXA_SOURCE_DIR) + "/examples/";
    const std::vector<std::string> inputs = {"SHIP.ASC", "SHIP.LST", "MATERIAL.DEF",
                                             "sailcloth.gif"};
    struct Form {
        const char* option;
        std::vector<std::string> outputs; // the document last
    };
    const Form forms[] = {{"--glb", {"SHIP.GLB"}},
                          {"--gltf", {"SHIP-SAILCLOTH.PNG", "SHIP.BIN", "SHIP.GLTF"}}};
    for (const Form& form : forms) {
        SCOPED_TRACE(form.option);
        const auto prepare = [&] {
            for (const std::string& name : inputs) WriteBytes(name, ReadBytes(sample + name));
            for (const std::string& name : form.outputs) WriteBytes(name, "the last run's " + name);
        };
        std::set<std::string> tree(inputs.begin(), inputs.end());
        tree.insert(form.outputs.begin(), form.outputs.end());
        std::vector<Operation> operations;
        std::vector<std::string> clean;
        {
            TempDir dir;
            prepare();
            dos::DisarmFault();
            glTFRecording = &operations;
            dos::WatchFileOps(RecordGltf);
            const WholeRun run = RunEach({form.option, "SHIP"});
            dos::WatchFileOps(nullptr);
            ASSERT_EQ(run.status, 0) << run.notes;
            for (const std::string& name : form.outputs) clean.push_back(ReadBytes(name));
        }
        long runs = 0;
        for (long k = 1; k <= long(operations.size()); k++) {
            const Operation& op = operations[size_t(k - 1)];
            for (uint16_t code : CodesOf(op.kind)) {
                const std::string trial = std::string(form.option) + " N=" + std::to_string(k) +
                                          " (" + KindName(op.kind) + " " + op.name + ", code " +
                                          std::to_string(code) + ")";
                SCOPED_TRACE(trial);
                std::snprintf(hungTrial, sizeof hungTrial, "fault sweep: hung in %s\n",
                              trial.c_str());
                TempDir dir;
                prepare();
                dos::ArmFault(FileOp::Any, k, code);
                ArmHangGuard(20, hungTrial);
                const WholeRun run = RunEach({form.option, "SHIP"});
                DisarmHangGuard();
                EXPECT_TRUE(dos::FaultFired()) << "the run did not reach operation " << k;
                dos::DisarmFault();
                runs++;
                for (const std::string& name : inputs)
                    EXPECT_EQ(ReadBytes(name), ReadBytes(sample + name)) << name;
                EXPECT_EQ(Tree(), tree) << "a file left under a temporary name";
                size_t fresh = 0, last = 0, other = 0; // fresh: a run of clean ones from the first
                for (size_t i = 0; i < form.outputs.size(); i++) {
                    const std::string bytes = ReadBytes(form.outputs[i]);
                    if (bytes == clean[i])
                        fresh += fresh == i;
                    else if (bytes == "the last run's " + form.outputs[i])
                        last++;
                    else
                        other++;
                }
                const size_t all = form.outputs.size();
                if (run.console.find("SHIP.ASC is not found !") != std::string::npos) {
                    EXPECT_LE(k, 2) << "only the test for the scene reads as no scene";
                    EXPECT_EQ(last, all);
                    continue;
                }
                // A fault in the test for the list, or in the reading of the library or an
                // image, reads as a file that is not there or not readable: the run makes other
                // files, whole.
                std::string file; // the one opened last, which a read or a close is of
                for (long i = k; i >= 1 && file.empty(); i--)
                    if (operations[size_t(i - 1)].kind == FileOp::Open)
                        file = operations[size_t(i - 1)].name;
                const bool reads = file == "SHIP.LST" || file == "MATERIAL.DEF" ||
                                   file == "sailcloth.gif" || (op.kind == FileOp::Close && k <= 4);
                if (run.status == 0) {
                    const std::string& document = form.outputs.back();
                    if (reads) {
                        EXPECT_NE(ReadBytes(document), "the last run's " + document);
                    } else {
                        EXPECT_EQ(fresh, all) << "a run that succeeded";
                    }
                    continue;
                }
                EXPECT_EQ(other, 0u);
                EXPECT_EQ(fresh + last, all) << "new files after a last one";
                if (op.kind != FileOp::Replace) {
                    EXPECT_TRUE(last == all || fresh == all)
                        << "a set partly new, without a failed rename";
                }
                EXPECT_NE(run.console.find("Converting failed !"), std::string::npos);
                EXPECT_NE(run.notes.find("korvexa: cannot "), std::string::npos) << run.notes;
            }
        }
        std::printf("glTF fault sweep %s: %zu operations, %ld runs\n", form.option,
                    operations.size(), runs);
    }
}

// --- Memory ------------------------------------------------------------------------------
#ifdef __linux__

// The process's address space now, in bytes.
rlim_t AddressSpace() {
    std::ifstream status("/proc/self/status");
    std::string word;
    while (status >> word)
        if (word == "VmSize:" && status >> word) return rlim_t(std::atol(word.c_str())) * 1024;
    return 0;
}

// Whole runs under a limit on the process's memory, from less than a run needs to enough: the
// library read whole, its index, a block held for its material past the world's buffer. Each
// run either succeeds with the world a run without the limit makes, or fails saying that the
// memory ran out, with the files it made erased and the earlier world as it was. The limits are
// counted from the memory the process has mapped, less what its heap has free.
// Whether the host holds a process to RLIMIT_AS: qemu-user, which runs the ARM64 tests, lets its
// guest map past it.
bool AddressSpaceLimitHolds() {
    const std::string answer = InChild(
        [] {
            const struct rlimit limit = {AddressSpace() + (16u << 20), RLIM_INFINITY};
            if (setrlimit(RLIMIT_AS, &limit) != 0) return std::string("no limit");
            volatile char* big = static_cast<char*>(malloc(size_t(256) << 20));
            if (!big) return std::string("held");
            big[0] = 1; // so that the allocation is made
            free(const_cast<char*>(big));
            return std::string("mapped");
        },
        20, "a probe of the memory limit hung\n");
    return answer == "held";
}

TEST(MemoryLimits, a_run_out_of_memory_fails_and_keeps_the_last_world) {
#if defined(__SANITIZE_ADDRESS__)
    GTEST_SKIP() << "AddressSanitizer maps its shadow memory past any such limit";
#endif
    if (!AddressSpaceLimitHolds()) GTEST_SKIP() << "this host does not hold a process to RLIMIT_AS";
    std::string library = kLibrary;
    for (int i = 0; library.size() < (6u << 20); i++)
        library += Dos({"", ("MaterialName Q" + std::to_string(i)).c_str(), "ambientColor 0 0 0",
                        "diffuseColor 0.5 0.5 0.5", "specularColor 1 1 1", "emissiveColor 0 0 0",
                        "shininess 0.5", "transparency 0"});
    const Scenario s = {"memory",
                        "ship",
                        "",
                        kHeader + Mesh("Mast", "Q7") + LongMesh("Sail", "Glass", 40000) +
                            Mesh("Hull", "Red plastic"),
                        "",
                        library};
    std::string cleanWorld;
    {
        TempDir dir;
        const std::string home = PrepareCase(s);
        ASSERT_TRUE(EndsWith(RunConversion(s.word, home.c_str()), kSucceed));
        cleanWorld = ReadBytes(FilesOf(s, home).world);
    }
    int failed = 0, succeeded = 0;
    for (long mib = 0; mib <= 24; mib++) {
        SCOPED_TRACE("a limit of " + std::to_string(mib) + " MiB");
        TempDir dir;
        const std::string home = PrepareCase(s);
        const std::string answer = InChild(
            [&] {
                CapturedRun run; // the test's own, before the limit
                malloc_trim(0);
                const rlim_t free = mallinfo2().fordblks;
                const struct rlimit limit = {AddressSpace() - free + rlim_t(mib << 20),
                                             RLIM_INFINITY};
                if (setrlimit(RLIMIT_AS, &limit) != 0) return std::string("no limit");
                const int status = ConversionRun(run.state(), s.word, home.c_str());
                const struct rlimit none = {RLIM_INFINITY, RLIM_INFINITY};
                setrlimit(RLIMIT_AS, &none);
                return "status " + std::to_string(status) + "\n" + run.state().notes.held +
                       run.ConsoleText();
            },
            20, "a run under a memory limit hung\n");
        const CaseFiles f = FilesOf(s, home);
        EXPECT_EQ(ReadBytes(f.source), s.scene);
        EXPECT_EQ(ReadBytes(f.library), s.library);
        std::set<std::string> expected = {f.source, "home", f.library, f.world};
        EXPECT_EQ(Tree(), expected) << "only the inputs and the world";
        if (EndsWith(answer, kSucceed)) {
            succeeded++;
            EXPECT_EQ(answer.substr(0, 9), "status 0\n");
            EXPECT_TRUE(ReadBytes(f.world) == cleanWorld) << "the world differs";
            continue;
        }
        failed++;
        EXPECT_TRUE(EndsWith(answer, kFailed)) << answer;
        const std::string note = answer.substr(9, answer.find('\n', 9) - 9);
        EXPECT_TRUE(note == "korvexa: cannot read home/MATERIAL.DEF: out of memory" ||
                    note == "korvexa: cannot write SHIP.WRL: out of memory")
            << answer.substr(0, 400);
        EXPECT_EQ(ReadBytes(f.world), kEarlierWorld);
    }
    EXPECT_GT(failed, 0) << "no limit was too tight";
    EXPECT_GT(succeeded, 0) << "no limit was enough";
    std::printf("memory limits: %d runs ran out of memory, %d succeeded\n", failed, succeeded);
}

// The same for a GLB run, whose meshes, document and buffer are held in memory until the file is
// written: a run either writes the GLB a run without the limit writes, or fails saying that the
// memory ran out, with its temporary file gone and the earlier GLB as it was.
TEST(MemoryLimits, a_glb_run_out_of_memory_fails_and_keeps_the_last_glb) {
#if defined(__SANITIZE_ADDRESS__)
    GTEST_SKIP() << "AddressSanitizer maps its shadow memory past any such limit";
#endif
    if (!AddressSpaceLimitHolds()) GTEST_SKIP() << "this host does not hold a process to RLIMIT_AS";
    // A strip of triangles, smooth, large enough that its GLB takes a few mebibytes to make.
    const int vertices = 60000;
    std::string scene =
        kHeader + "Named object: \"Strip\"\r\nTri-mesh, Vertices: " + std::to_string(vertices) +
        "     Faces: " + std::to_string(vertices - 2) + "\r\nVertex list:\r\n";
    for (int v = 0; v < vertices; v++)
        scene += "Vertex " + std::to_string(v) + ":  X:" + std::to_string(v / 2) +
                 ".5     Y:" + std::to_string(v % 2) + "     Z:" + std::to_string(v % 7) + "\r\n";
    scene += "Face list:\r\n";
    for (int f = 0; f < vertices - 2; f++)
        scene += "Face " + std::to_string(f) + ":    A:" + std::to_string(f) +
                 " B:" + std::to_string(f + 1) + " C:" + std::to_string(f + 2) +
                 " AB:1 BC:1 CA:0\r\nSmoothing:  1\r\n";
    const std::string earlier = "an earlier run's GLB";
    const char* const words[] = {"--glb", "ship"};
    std::string cleanGlb;
    {
        TempDir dir;
        WriteBytes("SHIP.ASC", scene);
        const WholeRun clean = RunEach({words[0], words[1]});
        ASSERT_EQ(clean.status, 0) << clean.notes;
        cleanGlb = ReadBytes("SHIP.GLB");
    }
    int failed = 0, succeeded = 0;
    for (long mib = 0; mib <= 24; mib += 2) {
        SCOPED_TRACE("a limit of " + std::to_string(mib) + " MiB");
        TempDir dir;
        WriteBytes("SHIP.ASC", scene);
        WriteBytes("SHIP.GLB", earlier);
        const std::string answer = InChild(
            [&] {
                CapturedRun console, errors; // the test's own, before the limit
                malloc_trim(0);
                const rlim_t free = mallinfo2().fordblks;
                const struct rlimit limit = {AddressSpace() - free + rlim_t(mib << 20),
                                             RLIM_INFINITY};
                if (setrlimit(RLIMIT_AS, &limit) != 0) return std::string("no limit");
                const int status = ConvertEach(2, words, nullptr, console.state().console.fd,
                                               errors.state().console.fd);
                const struct rlimit none = {RLIM_INFINITY, RLIM_INFINITY};
                setrlimit(RLIMIT_AS, &none);
                return "status " + std::to_string(status) + "\n" + errors.ConsoleText() +
                       console.ConsoleText();
            },
            20, "a glTF run under a memory limit hung\n");
        EXPECT_EQ(ReadBytes("SHIP.ASC"), scene);
        EXPECT_EQ(Tree(), (std::set<std::string>{"SHIP.ASC", "SHIP.GLB"}))
            << "only the scene and the GLB";
        if (EndsWith(answer, kSucceed)) {
            succeeded++;
            EXPECT_EQ(answer.substr(0, 9), "status 0\n");
            EXPECT_TRUE(ReadBytes("SHIP.GLB") == cleanGlb) << "the GLB differs";
            continue;
        }
        failed++;
        EXPECT_TRUE(EndsWith(answer, kFailed)) << answer.substr(0, 400);
        EXPECT_NE(answer.find(": out of memory\n"), std::string::npos) << answer.substr(0, 400);
        EXPECT_EQ(ReadBytes("SHIP.GLB"), earlier);
    }
    EXPECT_GT(failed, 0) << "no limit was too tight";
    EXPECT_GT(succeeded, 0) << "no limit was enough";
    std::printf("glTF memory limits: %d runs ran out of memory, %d succeeded\n", failed, succeeded);
}

#endif

} // namespace
