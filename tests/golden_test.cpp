// The worked examples of tests/fixtures/golden: scenes with their lists and libraries, converted
// whole or by phase 1 alone, against the world and the console kept beside them.
#include "tests/world_texts.h"

#include <gtest/gtest.h>

#include <ostream>
#include <set>
#include <string>

namespace {

struct GoldenCase {
    const char* name;
    const char* scene;   // the golden scene, written as sceneAs
    const char* sceneAs; // its name in the folder: the run's word is it without ".asc"
    const char* list;    // the golden list given as BASE.LST (same case as sceneAs), or null
    bool library;        // MATERIAL.DEF in the folder, which is the run's home
    bool wholeRun;       // both phases and the banner; else phase 1 alone
    const char* world;   // the world file the run writes
    const char* expectedWorld;
    const char* expectedConsole;
};

const GoldenCase kCases[] = {
    {"plain_mesh", "tri01.asc", "TRI01.ASC", nullptr, false, true, "TRI01.WRL", "tri01.wrl",
     "tri01.console"},
    {"mapped_mesh", "panel.asc", "PANEL.ASC", nullptr, false, true, "PANEL.WRL", "panel.wrl",
     "panel.console"},
    // Lower-case names on disk: the run's upper-case names find them.
    {"three_materials", "materials.asc", "materials.asc", nullptr, true, true, "MATERIALS.WRL",
     "materials.wrl", "materials.console"},
    {"listed_with_materials", "gallery.asc", "gallery.asc", "panel.lst", true, true, "GALLERY.WRL",
     "gallery.wrl", "gallery.console"},
    {"plain_mesh_phase_1", "tri01.asc", "SHIP.ASC", nullptr, false, false, "SHIP.WRL",
     "tri01.phase1.wrl", "tri01.phase1.console"},
    {"mapped_mesh_phase_1", "panel.asc", "SHIP.ASC", nullptr, false, false, "SHIP.WRL",
     "panel.phase1.wrl", "panel.phase1.console"},
    {"listed_mapped_mesh_phase_1", "panel.asc", "SHIP.ASC", "panel.lst", false, false, "SHIP.WRL",
     "panel-listed.phase1.wrl", "panel.phase1.console"},
};

// Names the case in gtest's messages, in place of its bytes.
void PrintTo(const GoldenCase& c, std::ostream* os) { *os << c.name; }

class Golden : public testing::TestWithParam<GoldenCase> {};

TEST_P(Golden, world_and_console) {
    const GoldenCase& c = GetParam();
    TempDir dir;
    const std::string sceneAs = c.sceneAs;
    const std::string base = sceneAs.substr(0, sceneAs.size() - 4);
    std::set<std::string> entries = {sceneAs, c.world};
    WriteBytes(sceneAs, ::Golden(c.scene));
    if (c.list) {
        const std::string listAs = base + (sceneAs.back() == 'c' ? ".lst" : ".LST");
        WriteBytes(listAs, ::Golden(c.list));
        entries.insert(listAs);
    }
    if (c.library) {
        WriteBytes("MATERIAL.DEF", ::Golden("MATERIAL.DEF"));
        entries.insert("MATERIAL.DEF");
    }
    if (c.wholeRun) {
        const WholeRun r = RunWhole(base.c_str());
        EXPECT_EQ(r.status, 0);
        EXPECT_EQ(r.console, BannerText() + ::Golden(c.expectedConsole));
        EXPECT_EQ(r.notes, "");
    } else {
        const Phase1Result r = RunPhase1(base);
        EXPECT_EQ(r.status, 0);
        EXPECT_EQ(r.console, ::Golden(c.expectedConsole));
    }
    EXPECT_EQ(ReadBytes(c.world), ::Golden(c.expectedWorld));
    // No work file or other leftover.
    EXPECT_EQ(FolderEntries(), entries);
}

INSTANTIATE_TEST_SUITE_P(Examples, Golden, testing::ValuesIn(kCases),
                         [](const testing::TestParamInfo<GoldenCase>& info) {
                             return std::string(info.param.name);
                         });

} // namespace
