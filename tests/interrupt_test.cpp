// Interrupts in whole runs, raised at chosen file operations: the run stops at its next read
// with its failure handling, reports it and ends with 128 + the signal; a later run goes on as if
// nothing had happened.
#include "platform/fault_seam.h"
#include "platform/interrupts.h"
#include "run/conversion_run.h"
#include "tests/caught_interrupts.h"
#include "tests/support.h"

#include <gtest/gtest.h>

#include <csignal>
#include <string>
#include <sys/stat.h>
#include <vector>

namespace {

using dos::FileOp;

const std::string kEndMarker = "} #The End of The WoRLd\r\n";

// The signal to raise, and the operation to raise it at.
int raiseSignal = 0;
FileOp raiseAt = FileOp::Any;
long raiseNth = 0;
long seen = 0;
void RaiseAtOperation(FileOp kind, dos::Name) {
    if (kind == raiseAt && ++seen == raiseNth) raise(raiseSignal);
}

// The world as each link of a run found it under its name: phase 2's link finds it as
// phase 1 left it.
std::vector<std::string> worldsAtRenames;
void KeepWorldAtRename(FileOp kind, dos::Name) {
    if (kind == FileOp::Link) worldsAtRenames.push_back(ReadBytes("SHIP.WRL"));
}

// A mesh of count vertices and two faces, each followed by the material line when one is given.
std::string Mesh(const std::string& name, int count, const char* material) {
    std::string mesh = Dos({("Named object: \"" + name + "\"").c_str()}) +
                       "Tri-mesh, Vertices: " + std::to_string(count) +
                       " Faces: 2\r\nVertex list:\r\n";
    for (int i = 0; i < count; i++)
        mesh += "Vertex " + std::to_string(i) + ": X:" + std::to_string(i) + ".5 Y:2.5 Z:3.5\r\n";
    const std::string materialLine =
        material ? "Material:\"" + std::string(material) + "\"\r\n" : "";
    return mesh + "Face list:\r\nFace 0: A:0 B:1 C:2 AB:1\r\n" + materialLine +
           "Face 1: A:0 B:2 C:1 AB:1\r\n" + materialLine;
}

const std::string kLibrary =
    Dos({"MaterialName Steel", "ambientColor 0 0 0", "diffuseColor 1 1 1", "specularColor 0 0 0",
         "emissiveColor 0 0 0", "shininess 0", "transparency 0"});

class Interrupts : public CaughtInterrupts {};

// Each stage of a run meets each signal: phase 1 in the middle of a scene of several buffers, a
// block that outgrew what is held just as it goes on in the work file, phase 2 just after its
// rename. The world is left as a failure there leaves it: the earlier world exactly as it was
// while phase 1 runs, the complete world of phase 1 under its name once it is done; neither the
// work file nor the new world's own name ever stays.
TEST_F(Interrupts, every_stage_meets_every_signal) {
    // A first mesh of about 1.3 MB; the second's block outgrows what is held before its
    // material is known, so that it goes on in the work file.
    const std::string scene =
        Mesh("First", 40000, nullptr) + Mesh("Long", 60000, "Steel") + Mesh("Last", 3, nullptr);
    // The worlds of a run left alone: as phase 1 left it, and the final one.
    std::string phase1World, finalWorld;
    size_t renames = 0;
    const std::string earlier = "an earlier run's world\r\n";
    {
        TempDir dir;
        WriteBytes("SHIP.ASC", scene);
        WriteBytes("MATERIAL.DEF", kLibrary);
        worldsAtRenames.clear();
        dos::WatchFileOps(KeepWorldAtRename);
        ASSERT_EQ(RunWhole("ship").status, kRunSucceeded);
        dos::WatchFileOps(nullptr);
        ASSERT_FALSE(worldsAtRenames.empty());
        phase1World = worldsAtRenames.back(); // phase 2's rename
        renames = worldsAtRenames.size();
        finalWorld = ReadBytes("SHIP.WRL");
    }
    struct Stage {
        const char* name;
        FileOp at;
        long nth;
        const std::string* world; // what the world must be
    };
    const std::vector<Stage> stages = {
        {"phase_1", FileOp::Read, 3, &earlier},
        {"outgrown_block", FileOp::Create, 2, &earlier},
        {"phase_2", FileOp::Link, long(renames), &phase1World},
    };
    for (const Stage& stage : stages)
        for (const int signal : kSignals) {
            SCOPED_TRACE(std::string(stage.name) + " signal " + std::to_string(signal));
            TempDir dir;
            WriteBytes("SHIP.ASC", scene);
            WriteBytes("MATERIAL.DEF", kLibrary);
            WriteBytes("SHIP.WRL", earlier);
            raiseSignal = signal;
            raiseAt = stage.at;
            raiseNth = stage.nth;
            seen = 0;
            dos::WatchFileOps(RaiseAtOperation);
            const WholeRun run = RunWhole("ship");
            dos::WatchFileOps(nullptr);
            ASSERT_EQ(InterruptSignal(), signal) << "the stage was not reached";
            ForgetInterrupt();

            EXPECT_EQ(run.status, 128 + signal);
            EXPECT_EQ(run.notes, "korvexa: interrupted\n");
            const std::string verdict = "\r\nConverting failed !\r\n";
            EXPECT_EQ(run.console.substr(run.console.size() - verdict.size()), verdict);
            EXPECT_EQ(run.console.find("PHASE 2 ON PROGRESS") != std::string::npos,
                      stage.world == &phase1World);
            EXPECT_FALSE(Exists("TEMP.$$$"));
            EXPECT_FALSE(Exists("SHIP.WRL.$$$"));
            EXPECT_EQ(ReadBytes("SHIP.WRL"), *stage.world);
            EXPECT_EQ(ReadBytes("SHIP.ASC"), scene);

            const WholeRun again = RunWhole("ship");
            EXPECT_EQ(again.status, kRunSucceeded);
            EXPECT_EQ(again.notes, "");
            EXPECT_EQ(ReadBytes("SHIP.WRL"), finalWorld);
        }
}

// A signal that comes after the last read finds nothing left to stop: the run stands.
TEST_F(Interrupts, after_the_last_read_the_run_stands) {
    TempDir dir;
    WriteBytes("SHIP.ASC", Mesh("Box", 3, nullptr));
    raiseSignal = SIGINT;
    raiseAt = FileOp::Erase; // phase 2's last operation
    raiseNth = 1;
    seen = 0;
    dos::WatchFileOps(RaiseAtOperation);
    const WholeRun run = RunWhole("ship");
    dos::WatchFileOps(nullptr);
    ASSERT_EQ(InterruptSignal(), SIGINT);
    EXPECT_EQ(run.status, kRunSucceeded);
    EXPECT_EQ(run.notes, "");
    EXPECT_FALSE(Exists("TEMP.$$$"));
    EXPECT_TRUE(ReadBytes("SHIP.WRL").size() > kEndMarker.size());
}

// With several names an interrupt ends the whole call: in a run, with that run's failure
// handling; after a run's last read, with that run standing. No later run starts, and the call
// ends with 128 + the signal, unless the signal came after the last name's last read.
TEST_F(Interrupts, several_names_end_with_the_run_it_came_in) {
    struct Case {
        const char* name;
        FileOp at;
        std::vector<const char*> words;
        int status;
        std::string notes;
        bool shipConverted;
    };
    const std::vector<Case> cases = {
        {"in_phase_2",
         FileOp::Link,
         {"ship", "boat"},
         128 + SIGTERM,
         "korvexa: interrupted\n",
         false},
        {"after_the_last_read",
         FileOp::Erase,
         {"ship", "boat"},
         128 + SIGTERM,
         "korvexa: interrupted\n",
         true},
        {"after_the_last_names_last_read", FileOp::Erase, {"ship"}, kRunSucceeded, "", true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        TempDir dir;
        WriteBytes("SHIP.ASC", Mesh("Box", 3, nullptr));
        WriteBytes("BOAT.ASC", Mesh("Box", 3, nullptr));
        raiseSignal = SIGTERM;
        raiseAt = c.at;
        raiseNth = 1;
        seen = 0;
        dos::WatchFileOps(RaiseAtOperation);
        const WholeRun call = RunEach(c.words);
        dos::WatchFileOps(nullptr);
        ASSERT_EQ(InterruptSignal(), SIGTERM);
        ForgetInterrupt();
        EXPECT_EQ(call.status, c.status);
        EXPECT_EQ(call.notes, c.notes);
        EXPECT_NE(
            call.console.find(c.shipConverted ? "Converting succeed." : "Converting failed !"),
            std::string::npos);
        EXPECT_FALSE(Exists("BOAT.WRL")) << "no run after the interrupt";
        EXPECT_EQ(call.console.find("KORVEXA - Version"), call.console.rfind("KORVEXA - Version"))
            << "one banner";
    }
}

// Under a read-only umask the run's files are still its own: a run succeeds and leaves no work
// file, and an interrupt in phase 2 puts phase 1's world back under its name, read-only as the
// umask says, with no work file beside it.
TEST_F(Interrupts, phase_2_under_a_read_only_umask) {
    const std::string scene = Mesh("Box", 3, nullptr);
    const mode_t before = umask(0222);
    std::string phase1World;
    {
        TempDir dir;
        WriteBytes("SHIP.ASC", scene);
        worldsAtRenames.clear();
        dos::WatchFileOps(KeepWorldAtRename);
        const WholeRun run = RunWhole("ship");
        dos::WatchFileOps(nullptr);
        EXPECT_EQ(run.status, kRunSucceeded) << run.notes;
        EXPECT_EQ(run.notes, "");
        EXPECT_FALSE(Exists("TEMP.$$$"));
        ASSERT_EQ(worldsAtRenames.size(), 1u);
        phase1World = worldsAtRenames[0];
    }
    TempDir dir;
    WriteBytes("SHIP.ASC", scene);
    raiseSignal = SIGINT;
    raiseAt = FileOp::Link; // phase 2's
    raiseNth = 1;
    seen = 0;
    dos::WatchFileOps(RaiseAtOperation);
    const WholeRun run = RunWhole("ship");
    dos::WatchFileOps(nullptr);
    umask(before);
    ASSERT_EQ(InterruptSignal(), SIGINT);
    EXPECT_EQ(run.status, 128 + SIGINT);
    EXPECT_EQ(run.notes, "korvexa: interrupted\n");
    EXPECT_FALSE(Exists("TEMP.$$$"));
    EXPECT_EQ(ReadBytes("SHIP.WRL"), phase1World);
    struct stat st;
    ASSERT_EQ(stat("SHIP.WRL", &st), 0);
    EXPECT_EQ(st.st_mode & 0777, 0444u);
}

} // namespace
