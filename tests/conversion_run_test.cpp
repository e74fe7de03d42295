#include "run/conversion_run.h"

#include "tests/support.h"

#include <gtest/gtest.h>

#include <sys/stat.h>

#include <string>
#include <vector>

namespace {

const std::string kEndMarker = "} #The End of The WoRLd\r\n";
const std::string kSucceed = "Converting succeed.\r\n";
const std::string kFailed = "Converting failed !\r\n";

// The console of a run that found its source and converted a scene without meshes.
std::string ConvertedConsole() {
    return BannerText() + "PHASE 1 ON PROGRESS\r\n\r\nPHASE 2 ON PROGRESS\r\n\r\n" + kSucceed;
}

TEST(ConversionRun, usage_without_a_word) {
    for (const char* word : {static_cast<const char*>(nullptr), ""}) {
        TempDir dir;
        EXPECT_EQ(RunConversion(word), BannerText() +
                                           "\r\nUsage: korvexa sourcefile.asc <enter>\r\n"
                                           "Do not put .asc extension.\r\n");
    }
}

TEST(ConversionRun, base_name_forming) {
    struct Case {
        const char* name;
        const char* word;
        const char* sourceOnDisk; // created before the run, or null
        std::string console;
        const char* world; // the world's path afterwards, or null when none may exist
    };
    const std::vector<Case> cases = {
        {"extension_cut", "ship.asc", "SHIP.ASC", ConvertedConsole(), "SHIP.WRL"},
        {"upper_case_word", "SHIP", "SHIP.ASC", ConvertedConsole(), "SHIP.WRL"},
        {"lower_case_word", "ship", "ship.asc", ConvertedConsole(), "SHIP.WRL"},
        {"other_extension_cut", "ship.txt", "SHIP.ASC", ConvertedConsole(), "SHIP.WRL"},
        {"directory_part", "scenes\\ship", "SCENES/SHIP.ASC", ConvertedConsole(),
         "SCENES/SHIP.WRL"},
        {"dot_in_directory_cuts_there", "v1.0\\ship", "V1.0/SHIP.ASC",
         BannerText() + "V1.ASC is not found !\r\n", nullptr},
        {"leading_dot_gives_empty_name", "..\\ship", "SHIP.ASC",
         BannerText() + ".ASC is not found !\r\n", nullptr},
        {"missing_source", "ship", nullptr, BannerText() + "SHIP.ASC is not found !\r\n", nullptr},
        {"source_is_a_directory", "ship", "SHIP.ASC/", BannerText() + "SHIP.ASC is not found !\r\n",
         nullptr},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        TempDir dir;
        mkdir("SCENES", 0755);
        mkdir("V1.0", 0755);
        if (c.sourceOnDisk) {
            std::string path = c.sourceOnDisk;
            if (path.back() == '/')
                mkdir(path.c_str(), 0755);
            else
                WriteBytes(path, "");
        }
        EXPECT_EQ(RunConversion(c.word), c.console);
        if (c.world) {
            EXPECT_EQ(ReadBytes(c.world), kEndMarker);
        } else {
            EXPECT_FALSE(Exists("SHIP.WRL") || Exists(".WRL") || Exists("V1.WRL"));
        }
    }
}

TEST(ConversionRun, only_the_first_word_counts) {
    TempDir dir;
    WriteBytes("SHIP.ASC", "");
    // The driver passes the first argument; a second one never reaches the run.
    EXPECT_EQ(RunConversion("ship"), ConvertedConsole());
}

TEST(ConversionRun, name_too_long_for_its_extension_is_not_found) {
    TempDir dir;
    const std::string word(252, 'A');
    // BASE.ASC would be cut at 255 bytes: the run touches no file.
    WriteBytes(std::string(251, 'A') + ".ASC", "");
    EXPECT_EQ(RunConversion(word.c_str()), BannerText() + word + ".ASC is not found !\r\n");
    EXPECT_FALSE(Exists(std::string(251, 'A') + ".WRL"));

    const std::string fits(251, 'B');
    WriteBytes(fits + ".ASC", "");
    EXPECT_EQ(RunConversion(fits.c_str()), ConvertedConsole());
    EXPECT_EQ(ReadBytes(fits + ".WRL"), kEndMarker);
}

TEST(ConversionRun, scan_reads_to_end_of_file_or_ctrl_z) {
    struct Case {
        const char* name;
        std::string scene;
    };
    const std::vector<Case> cases = {
        {"empty_scene", ""},
        {"lines_without_sections", Dos({"3D Studio ASCII export", "", "Page 1"})},
        {"ctrl_z_ends_scan", "skip\r\n\x1A"
                             "Ambient light color: Red=1 Green=1 Blue=1\r\n"},
        {"last_line_without_end", "no line end"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        TempDir dir;
        WriteBytes("SHIP.ASC", c.scene);
        EXPECT_EQ(RunConversion("SHIP"), ConvertedConsole());
        EXPECT_EQ(ReadBytes("SHIP.WRL"), kEndMarker);
        EXPECT_EQ(ReadBytes("SHIP.ASC"), c.scene) << "the source is never written";
    }
}

TEST(ConversionRun, world_that_cannot_be_created) {
    for (const char* taken : {"dir", "readonly"}) {
        SCOPED_TRACE(taken);
        TempDir dir;
        WriteBytes("SHIP.ASC", Dos({"Ambient light color: Red=1 Green=1 Blue=1"}));
        if (std::string(taken) == "dir") {
            mkdir("SHIP.WRL", 0755);
        } else {
            WriteBytes("SHIP.WRL", "old world");
            chmod("SHIP.WRL", 0444);
        }
        EXPECT_EQ(RunConversion("ship"), BannerText() +
                                             "PHASE 1 ON PROGRESS\r\n"
                                             "Disk access error on phase 1.\r\n\r\n" +
                                             kFailed);
        if (std::string(taken) == "readonly") {
            EXPECT_EQ(ReadBytes("SHIP.WRL"), "old world");
        }
    }
}

TEST(ConversionRun, home_directory_gets_its_backslash) {
    struct Case {
        const char* name;
        const char* variable;
        const char* expected;
    };
    const std::vector<Case> cases = {
        {"unset", nullptr, ""},
        {"empty", "", ""},
        {"without_backslash", "C:\\MAT", "C:\\MAT\\"},
        {"with_backslash", "C:\\MAT\\", "C:\\MAT\\"},
        {"posix_directory", "/opt/mat", "/opt/mat\\"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        TempDir dir;
        CapturedRun run;
        ConversionRun(run.state(), nullptr, c.variable);
        EXPECT_EQ(std::string(run.state().scene.homeDir.data, run.state().scene.homeDir.len),
                  c.expected);
    }
}

TEST(ConversionRun, library_found_through_the_home_directory) {
    TempDir dir;
    mkdir("mat", 0755);
    WriteBytes("mat/material.def", Dos({"MaterialName Steel", "a", "b", "c", "d", "e", "f"}));
    WriteBytes("SHIP.ASC", Dos({"Named object: \"Box\"", "Tri-mesh, Vertices: 0 Faces: 1", "x",
                                "Material:\"Steel\"", "Face 0: A:0 B:0 C:0 AB:1"}));
    const std::string home = dir.path() + "/mat";
    const std::string console = RunConversion("ship", home.c_str());
    EXPECT_NE(console.find("  Trying to access material: STEEL found.\r"), std::string::npos)
        << console;
}

} // namespace
