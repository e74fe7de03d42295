/*
 * Runs whole conversions on small scenes and compares what a user would see: the console text, the
 * exit status, the lines for standard error and the files left on disk. Most tests walk a table of
 * cases, and each case gets its own TempDir, so that a world left by one run cannot pass for the
 * output of the next. The order inside a case matters: the TempDir comes first because the file
 * names are relative to it, then the input files, then the run, then the checks while the folder
 * still exists. RunWhole makes one run from one word, RunEach a call with several words, and
 * RunConversion gives back the console alone. Expected texts are built from shared pieces such as
 * BannerText and kEmptyWorld, and a change of wording in the program has to be followed here byte
 * for byte.
 */
#include "run/command_options.h"
#include "run/conversion_run.h"

#include "platform/fault_seam.h"
#include "tests/world_texts.h"

#include <gtest/gtest.h>

#include <sys/stat.h>
#include <unistd.h>

#include <cstring>
#include <sstream>
#include <string>
#include <vector>

namespace {

// The world of a scene without objects: the header and the end marker that closes it.
const std::string kEmptyWorld = WorldHeader() + kEndOfWorld;
// The console's closing line for a run that converted its scene; the one below closes a run that
// found its source but failed later. A run that stops before phase 1 prints neither, so the cases
// with exit status 2 do not contain them.
const std::string kSucceed = "Converting succeed.\r\n";
const std::string kFailed = "Converting failed !\r\n";

// The console of a run that found its source and converted a scene without meshes.
std::string ConvertedConsole() {
    // Holds only for a source without meshes: a mesh adds a " Processing: ..." status line after
    // the phase 1 line, as damaged_scenes spells out.
    return BannerText() + "PHASE 1 ON PROGRESS\r\n\r\nPHASE 2 ON PROGRESS\r\n\r\n" + kSucceed;
}

// A null word and an empty word both count as no word and give the same usage text. That text
// belongs to the console, so nothing is expected for standard error, yet the status still says
// that no run was started.
TEST(ConversionRun, usage_without_a_word) {
    for (const char* word : {static_cast<const char*>(nullptr), ""}) {
        TempDir dir;
        const WholeRun run = RunWhole(word);
        EXPECT_EQ(run.console, BannerText() + "\r\nUsage: korvexa sourcefile.asc <enter>\r\n"
                                              "Do not put .asc extension.\r\n");
        EXPECT_EQ(run.status, kRunNotStarted);
        EXPECT_EQ(run.notes, "");
    }
}

// The name forms of today's command lines, and each way a run ends: the console, the exit
// status and the line for standard error.
TEST(ConversionRun, base_name_forming) {
    // One row is one run: the word typed, the file waiting on disk, and what must be seen
    // afterwards. The console and the notes are separate columns because they may spell the same
    // file differently: the console repeats the folder as typed, the notes give the path as it was
    // resolved on disk.
    struct Case {
        const char* name;
        const char* word;
        const char* sourceOnDisk; // created before the run, or null
        std::string console;
        const char* world; // the world's path afterwards, or null when none may exist
        int status;
        std::string notes;
    };
    // The warning names the source as it is spelled on disk, which is why the row whose file is
    // ship.asc writes its own text. Sources are created empty, so each row that converts one gets
    // a warning of this form.
    const std::string kEmpty =
        "korvexa: warning: SHIP.ASC holds no triangle mesh: the world is empty\n";
    const std::string kMissing = ": no such file or directory\n";
    // The word's last component is cut at its first dot when it does not end in .asc, so
    // "ship.ASC.bak" becomes SHIP and then SHIP.ASC. A dot in a folder, as in "v1.0/ship", cuts
    // nothing. In "scenes\.ship" the first dot is also the first character, so the base is empty:
    // the run looks for SCENES/.ASC and leaves the SHIP.ASC lying in that folder alone.
    const std::vector<Case> cases = {
        {"extension_cut", "ship.asc", "SHIP.ASC", ConvertedConsole(), "SHIP.WRL", 0, kEmpty},
        {"upper_case_word", "SHIP", "SHIP.ASC", ConvertedConsole(), "SHIP.WRL", 0, kEmpty},
        {"lower_case_word", "ship", "ship.asc", ConvertedConsole(), "SHIP.WRL", 0,
         "korvexa: warning: ship.asc holds no triangle mesh: the world is empty\n"},
        {"other_extension_cut", "ship.txt", "SHIP.ASC", ConvertedConsole(), "SHIP.WRL", 0, kEmpty},
        {"dot_at_the_end", "ship.", "SHIP.ASC", ConvertedConsole(), "SHIP.WRL", 0, kEmpty},
        {"cut_at_the_first_dot", "ship.ASC.bak", "SHIP.ASC", ConvertedConsole(), "SHIP.WRL", 0,
         kEmpty},
        {"directory_part", "scenes\\ship", "SCENES/SHIP.ASC", ConvertedConsole(), "SCENES/SHIP.WRL",
         0, "korvexa: warning: SCENES/SHIP.ASC holds no triangle mesh: the world is empty\n"},
        {"dot_slash", "./ship", "SHIP.ASC", ConvertedConsole(), "SHIP.WRL", 0,
         "korvexa: warning: ./SHIP.ASC holds no triangle mesh: the world is empty\n"},
        {"dot_in_a_folder", "v1.0/ship", "V1.0/SHIP.ASC", ConvertedConsole(), "V1.0/SHIP.WRL", 0,
         "korvexa: warning: V1.0/SHIP.ASC holds no triangle mesh: the world is empty\n"},
        {"parent_folder", "../@/ship", "SHIP.ASC", ConvertedConsole(), "SHIP.WRL", 0,
         "korvexa: warning: ../@/SHIP.ASC holds no triangle mesh: the world is empty\n"},
        {"last_component_starts_with_a_dot", "scenes\\.ship", "SCENES/SHIP.ASC",
         BannerText() + "scenes\\.ASC is not found !\r\n", nullptr, 2,
         "korvexa: cannot open SCENES/.ASC" + kMissing},
        {"missing_source", "ship", nullptr, BannerText() + "SHIP.ASC is not found !\r\n", nullptr,
         2, "korvexa: cannot open SHIP.ASC" + kMissing},
        {"source_is_a_directory", "ship", "SHIP.ASC/", BannerText() + "SHIP.ASC is not found !\r\n",
         nullptr, 2, "korvexa: cannot open SHIP.ASC: is a directory\n"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        TempDir dir;
        // "@" stands for the folder's own name (in lower case), as a word reaching it from its
        // parent; the run spells it in upper case and finds it.
        const std::string self = dir.path().substr(dir.path().find_last_of("/\\") + 1);
        // Replaces the first '@' alone, which is enough since no row has two. It is applied to the
        // word and to the notes but not to the console column, so a row whose console text needs
        // the folder's name would have to be spelled there as well.
        const auto spelled = [&](std::string text) {
            const size_t at = text.find('@');
            if (at != std::string::npos) text.replace(at, 1, self);
            return HostSpelling(text);
        };
        // Both folders exist in upper case for each row, while the words type them in lower case:
        // rows that reach into them also test that a folder is matched in another case.
        mkdir("SCENES", 0755);
        mkdir("V1.0", 0755);
        if (c.sourceOnDisk) {
            std::string path = c.sourceOnDisk;
            // A trailing slash in sourceOnDisk asks for a directory of that name instead of a
            // file. The row source_is_a_directory uses it to show that a folder called SHIP.ASC
            // counts as not found on the console, with the real reason in the notes.
            if (path.back() == '/')
                mkdir(path.c_str(), 0755);
            else
                WriteBytes(path, "");
        }
        const WholeRun run = RunWhole(spelled(c.word).c_str());
        EXPECT_EQ(run.console, c.console);
        EXPECT_EQ(run.status, c.status);
        EXPECT_EQ(run.notes, spelled(c.notes));
        if (c.world) {
            // Comparing the whole file, not just its start, shows that the world was completed
            // down to its end marker.
            EXPECT_EQ(ReadBytes(c.world), kEmptyWorld);
        } else {
            // The three places where a row without a world could have left one: SHIP.WRL for
            // "ship", SCENES/.WRL for the empty base of "scenes\.ship", and SCENES/SHIP.WRL if
            // that word had been taken for the scene lying beside it.
            EXPECT_FALSE(Exists("SHIP.WRL") || Exists("SCENES/.WRL") || Exists("SCENES/SHIP.WRL"));
        }
    }
}

// The folder part of a name is used as typed where an entry is spelled so, and matched in
// another case only where none is; the last component is formed (upper case, an .ASC of any
// case or else everything from its first '.' cut) and matched in any case. Where two spellings
// match and neither is the one the name gives, the run stops and names both.
TEST(ConversionRun, folders_as_typed_and_names_with_dots) {
    // Differs from the table above in three ways: several files can be laid out, '@' is an
    // absolute path, and the console column leaves out the banner, which the check puts in front.
    struct Case {
        const char* name;
        const char* files;   // created empty before the run, separated by spaces
        const char* word;    // "@" stands for the case folder's absolute path
        const char* world;   // the world that must hold the end marker, or null
        std::string console; // after the banner
        int status;
        std::string notes;
        bool caseFolders;           // needs a folder that holds names differing only in case
        // The default lets rows leave this column out. The one row that sets it names a folder
        // holding two spellings of the library.
        const char* home = nullptr; // KORVEXA
    };
    const std::string kConverted =
        "PHASE 1 ON PROGRESS\r\n\r\nPHASE 2 ON PROGRESS\r\n\r\n" + kSucceed;
    const auto empty = [](const char* source) {
        return "korvexa: warning: " + std::string(source) +
               " holds no triangle mesh: the world is empty\n";
    };
    // Builds the message for two names that differ only in case. The rows pass the two spellings
    // in byte order, capitals first: "a/SUB" before "a/Sub". The last argument picks the advice: a
    // folder is used as typed, so typing it exactly settles the matter, while a last component is
    // turned to upper case whatever is typed, so only renaming helps.
    const auto clash = [](const char* name, const char* one, const char* other, bool folder) {
        return "korvexa: " + std::string(name) + " matches both " + one + " and " + other +
               ", whose names differ only in letter case: " +
               (folder ? "type the folder as it is spelled, or rename one of them\n"
                       : "rename one of them\n");
    };
    // Two folders that differ only in case, each with a scene of the same name, so that taking the
    // wrong one shows in the path of the world and of the warning.
    const char* twoFolders = "scenes/ship.asc SCENES/ship.asc";
    // The clash rows cover the scene, its folder, the world, the list and the library; each stops
    // before phase 1 is announced, hence their empty console. An exact match of the formed name
    // settles a clash: with SHIP.ASC present, ship.asc and Ship.Asc are ignored. For dots,
    // "ship.v2.asc" loses only its .asc and gives SHIP.V2.WRL, while "ship.v2" has no such ending,
    // is cut at its first dot and converts SHIP.ASC.
    const std::vector<Case> cases = {
        {"folder_as_typed", twoFolders, "scenes/ship", "scenes/SHIP.WRL", kConverted, 0,
         empty("scenes/ship.asc"), true},
        {"other_folder_as_typed", twoFolders, "SCENES\\ship", "SCENES/SHIP.WRL", kConverted, 0,
         empty("SCENES/ship.asc"), true},
        {"absolute_folder_as_typed", twoFolders, "@/scenes/ship.asc", "scenes/SHIP.WRL", kConverted,
         0, empty("@/scenes/ship.asc"), true},
        {"folder_typed_in_another_case", "SCENES/SHIP.ASC", "scenes/ship", "SCENES/SHIP.WRL",
         kConverted, 0, empty("SCENES/SHIP.ASC"), false},
        {"two_folders_neither_typed", twoFolders, "Scenes/ship", nullptr, "", 2,
         clash("Scenes/SHIP.ASC", "SCENES", "scenes", true), true},
        {"two_folders_deeper_down", "a/Sub/ship.asc a/SUB/ship.asc", "A/sub/ship", nullptr, "", 2,
         clash("A/sub/SHIP.ASC", "a/SUB", "a/Sub", true), true},
        {"two_scenes_neither_formed", "ship.asc Ship.Asc", "ship", nullptr, "", 2,
         clash("SHIP.ASC", "Ship.Asc", "ship.asc", false), true},
        {"the_formed_spelling_wins", "ship.asc Ship.Asc SHIP.ASC", "ship", "SHIP.WRL", kConverted,
         0, empty("SHIP.ASC"), true},
        {"two_worlds", "SHIP.ASC ship.wrl Ship.wrl", "ship", nullptr, "", 2,
         clash("SHIP.WRL", "Ship.wrl", "ship.wrl", false), true},
        {"two_lists", "SHIP.ASC ship.lst Ship.lst", "ship", nullptr, "", 2,
         clash("SHIP.LST", "Ship.lst", "ship.lst", false), true},
        {"two_libraries", "SHIP.ASC material.def Material.def", "ship", nullptr, "", 2,
         clash("MATERIAL.DEF", "Material.def", "material.def", false), true},
        {"two_libraries_in_the_home_folder", "SHIP.ASC mat/material.def mat/Material.def", "ship",
         nullptr, "", 2, clash("mat/MATERIAL.DEF", "mat/Material.def", "mat/material.def", false),
         true, "mat"},
        {"two_dots", "ship.v2.asc Ship.Asc", "ship.v2.asc", "SHIP.V2.WRL", kConverted, 0,
         empty("ship.v2.asc"), false},
        {"two_dots_missing", "SHIP.ASC", "ship.v2.asc", nullptr, "SHIP.V2.ASC is not found !\r\n",
         2, "korvexa: cannot open SHIP.V2.ASC: no such file or directory\n", false},
        {"two_dots_without_the_extension", "SHIP.ASC", "ship.v2", "SHIP.WRL", kConverted, 0,
         empty("SHIP.ASC"), false},
        {"extension_in_any_case", "SHIP.ASC", "ship.aSc", "SHIP.WRL", kConverted, 0,
         empty("SHIP.ASC"), false},
        {"extension_alone", "SHIP.ASC", "scenes/.asc", nullptr, "scenes/.ASC is not found !\r\n", 2,
         "korvexa: cannot open scenes/.ASC: no such file or directory\n", false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
#ifdef _WIN32
        if (c.caseFolders) continue; // one folder never holds two names differing only in case
#endif
        TempDir dir;
        // Unlike its namesake in base_name_forming, this puts in the whole path of the case
        // folder, and it is applied to the console text too.
        const auto spelled = [&](std::string text) {
            const size_t at = text.find('@');
            if (at != std::string::npos) text.replace(at, 1, dir.path());
            return HostSpelling(text);
        };
        // Extraction with >> splits the list at white space, so a file name in this column cannot
        // hold a space.
        std::istringstream files(c.files);
        for (std::string file; files >> file;) {
            // Makes each folder on the way to the file, outermost first: "a/Sub/ship.asc" gives
            // "a" and then "a/Sub". The result of mkdir is not looked at, since a second file in
            // the same folder asks for one that is already there.
            for (size_t slash = file.find('/'); slash != std::string::npos;
                 slash = file.find('/', slash + 1))
                mkdir(file.substr(0, slash).c_str(), 0755);
            WriteBytes(file, "");
        }
        // Taken after the inputs are laid out and before the run, so that a row without a world
        // can demand an unchanged listing. This catches a leftover work file as well as an
        // unwanted world.
        const std::vector<std::string> before = Entries(".");
        const WholeRun run = RunWhole(spelled(c.word).c_str(), c.home);
        EXPECT_EQ(run.console, BannerText() + spelled(c.console));
        EXPECT_EQ(run.status, c.status);
        EXPECT_EQ(run.notes, spelled(c.notes));
        if (c.world) {
            EXPECT_EQ(ReadBytes(c.world), kEmptyWorld);
        } else {
            EXPECT_EQ(Entries("."), before) << "no file made";
        }
#ifndef _WIN32 // where a name has one spelling, the world's other spellings are the world
        // Looks for a world written beside the right one, under another spelling of the folder.
        // The null test has to come first, because building a std::string from a null pointer is
        // undefined.
        for (const char* other : {"SCENES/SHIP.WRL", "scenes/SHIP.WRL", "SHIP.WRL"})
            if (!c.world || std::string(c.world) != other) {
                EXPECT_FALSE(Exists(other)) << other;
            }
#endif
    }
}

// Several names: each scene in turn, exactly as a call of its own would show it (console,
// standard error), and the highest status of the runs. Options count only as the first word.
TEST(ConversionRun, several_names_each_as_a_call_of_its_own) {
    struct Case {
        const char* name;
        std::vector<const char*> words;
        int status;
    };
    // The status is the highest of the single runs, not the last: "fail", "nosuch", "ship" end
    // with 1, 2 and 0 and give 2. A pattern such as "*.ASC" is not expanded but looked up as a
    // name, and "--help" after a name is looked up as a scene too.
    const std::vector<Case> cases = {
        {"all_converted", {"ship", "boat.asc", "ship"}, 0},
        {"a_missing_scene_between", {"ship", "nosuch", "boat"}, 2},
        {"a_failed_run_first", {"fail", "ship"}, 1},
        {"failed_and_missing", {"fail", "nosuch", "ship"}, 2},
        {"a_pattern_the_shell_left", {"*.ASC"}, 2},
        {"an_option_after_a_name", {"ship", "--help"}, 2},
        {"no_name_at_all", {}, 2},
    };
    // Lays the same inputs into whichever TempDir is current, so it must be called after one has
    // been made. The folder named FAIL.WRL takes the place of the world that FAIL.ASC would
    // produce, which gives a run that finds its scene and then fails with status 1.
    const auto prepare = [] {
        WriteBytes("SHIP.ASC", Fixture("tri01.asc"));
        WriteBytes("boat.asc", "");
        WriteBytes("FAIL.ASC", "");
        mkdir("FAIL.WRL", 0755); // phase 1 cannot create the world
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // Collects what separate calls would show, one after the other. Its status is not used as
        // the expected value: the table gives the status outright.
        WholeRun alone{"", "", 0};
        {
            // The inner block ends this folder before the second one is made. Both start from the
            // same files, so the single runs and the joint call meet the same state, including a
            // second "ship" that finds the world of the first.
            TempDir dir;
            prepare();
            for (const char* word : c.words) {
                const WholeRun run = RunWhole(word);
                alone.console += run.console;
                alone.notes += run.notes;
            }
            // With no words the loop above runs nothing, so the expected texts come from a run
            // without a word: an empty call must show the usage text.
            if (c.words.empty()) alone = RunWhole(nullptr);
        }
        TempDir dir;
        prepare();
        const WholeRun call = RunEach(c.words);
        EXPECT_EQ(call.console, alone.console);
        EXPECT_EQ(call.notes, alone.notes);
        EXPECT_EQ(call.status, c.status);
    }
    TempDir dir;
    prepare();
    // The table compares two ways of calling with each other; this part checks actual output. The
    // missing scene is in the middle, so the world of "boat" proves that the call went on past it.
    const WholeRun call = RunEach({"ship", "nosuch", "boat"});
    // The text looked for spans two runs: the last line of the one that failed, an empty line, and
    // the title of the next banner.
    EXPECT_NE(call.console.find("NOSUCH.ASC is not found !\r\n\r\nKORVEXA - Version 2.0"),
              std::string::npos)
        << "the next run's banner follows";
    EXPECT_EQ(ReadBytes("BOAT.WRL"), kEmptyWorld) << "the run after a missing scene";
    EXPECT_NE(ReadBytes("SHIP.WRL"), "");
}

// With several names each warning names its scene, in front of its text unless the text begins
// with it; with one name the warnings are as they always were.
TEST(ConversionRun, several_names_warnings_name_their_scene) {
    TempDir dir;
    // Box declares two points and has one, so its list takes Cone's point as the second and Cone's
    // face as its only face. Both lists end up full, which is why this scene gives a warning and
    // not a failure.
    WriteBytes("SHIP.ASC", Dos({"Named object: \"Box\"", "Tri-mesh, Vertices: 2 Faces: 1",
                                "Vertex 0:  X:1 Y:2 Z:3", "Named object: \"Cone\"",
                                "Vertex 0:  X:4 Y:5 Z:6", "Face 0:    A:0 B:1 C:1 AB:1"}));
    WriteBytes("boat.asc", "");
    // This warning starts with KORVEXA, not with the scene, so a call with several names has to
    // put "SHIP.ASC: " in front. The next text already starts with the scene's name and must not
    // get it twice.
    const std::string noFolder = "KORVEXA names nowhere, which is no folder: no material library "
                                 "is read\n";
    const std::string intruder = "SHIP.ASC: object \"BOX\" declares 2 vertices but has 1: its "
                                 "list reads on into the lines of object \"CONE\"\n";
    // Both kinds in one call: the folder warning appears once for each scene with its name in
    // front, while the text about Box and the one saying that boat.asc holds no mesh stay as they
    // are.
    EXPECT_EQ(RunEach({"ship", "boat"}, "nowhere").notes,
              "korvexa: warning: SHIP.ASC: " + noFolder + "korvexa: warning: " + intruder +
                  "korvexa: warning: boat.asc: " + noFolder +
                  "korvexa: warning: boat.asc holds no triangle mesh: the world is empty\n");
    // A list with a single name behaves like a plain call: the same two warnings, without the
    // added scene name.
    EXPECT_EQ(RunEach({"ship"}, "nowhere").notes,
              "korvexa: warning: " + noFolder + "korvexa: warning: " + intruder);
}

// Covers the length limits on both sides of the run. A source name that is too long means that no
// run starts; a world name that is too long is met only after the source was found, so that run
// counts as failed.
TEST(ConversionRun, name_too_long_for_its_extension_is_not_found) {
    TempDir dir;
    // 252 letters and ".ASC" make 256 bytes, one more than the 255 a name may have here. The file
    // laid out below has 251 letters and so exactly 255 bytes: a run that shortened the name to
    // make it fit would find that file and convert a scene nobody asked for.
    const std::string word(252, 'A');
    // BASE.ASC would be cut at 255 bytes: the run touches no file.
    WriteBytes(std::string(251, 'A') + ".ASC", "");
    const WholeRun run = RunWhole(word.c_str());
    EXPECT_EQ(run.console, BannerText() + word + ".ASC is not found !\r\n");
    EXPECT_EQ(run.status, kRunNotStarted);
    EXPECT_EQ(run.notes, "korvexa: cannot open " + word + ".ASC: the name is too long\n");
    EXPECT_FALSE(Exists(std::string(251, 'A') + ".WRL"));

    // The new world is written under its name and ".$$$" until complete: that name must fit too.
    const std::string fits(247, 'B');
    // The longest base that works: 247 letters, ".WRL" and ".$$$" make 255 bytes.
    WriteBytes(fits + ".ASC", "");
    EXPECT_EQ(RunConversion(fits.c_str()), ConvertedConsole());
    EXPECT_EQ(ReadBytes(fits + ".WRL"), kEmptyWorld);

    // One letter more. The source name has 252 bytes and is found, but the name the world is
    // written under would have 256, so the run ends with kRunFailed instead of kRunNotStarted.
    const std::string longer(248, 'C');
    WriteBytes(longer + ".ASC", "");
    const WholeRun cut = RunWhole(longer.c_str());
    EXPECT_EQ(cut.status, kRunFailed);
    EXPECT_EQ(cut.notes, "korvexa: cannot create " + longer + ".WRL: the name is too long\n");
    EXPECT_FALSE(Exists(longer + ".WRL"));
}

// None of these scenes holds an object, so each must give the same empty world, whether the text
// stops at the end of the file, in the middle of a line or at a Ctrl-Z byte.
TEST(ConversionRun, scan_reads_to_end_of_file_or_ctrl_z) {
    struct Case {
        const char* name;
        std::string scene;
    };
    // The literal with the Ctrl-Z is split on purpose: a hexadecimal escape takes in all the hex
    // digits that follow it, and the A of "Ambient" is one. Joined into one literal, the escape
    // would swallow that letter.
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
        EXPECT_EQ(ReadBytes("SHIP.WRL"), kEmptyWorld);
        EXPECT_EQ(ReadBytes("SHIP.ASC"), c.scene) << "the source is never written";
    }
}

// The world's place is taken either by a folder or by a read-only file. Both fail in phase 1 with
// the same console text, and only the note for standard error tells the two apart.
TEST(ConversionRun, world_that_cannot_be_created) {
    for (const char* taken : {"dir", "readonly"}) {
        SCOPED_TRACE(taken);
        TempDir dir;
        WriteBytes("SHIP.ASC", Dos({"Ambient light color: Red=1 Green=1 Blue=1"}));
        const bool readOnly = std::string(taken) == "readonly";
        if (readOnly) {
            // The name in lower case matters: an existing file is matched in any case and becomes
            // the target, so the note speaks of ship.wrl and not of SHIP.WRL.
            WriteBytes("ship.wrl", "old world");
            chmod("ship.wrl", 0444);
        } else {
            mkdir("ship.wrl", 0755);
        }
        const WholeRun run = RunWhole("ship");
        EXPECT_EQ(run.console, BannerText() +
                                   "PHASE 1 ON PROGRESS\r\n"
                                   "Disk access error on phase 1.\r\n\r\n" +
                                   kFailed);
        EXPECT_EQ(run.status, kRunFailed);
        EXPECT_EQ(run.notes, std::string("korvexa: cannot create ship.wrl: ") +
                                 (readOnly ? "permission denied" : "is a directory") + "\n");
        // Only the read-only file has contents to keep; in the other case the name belongs to a
        // folder and there is nothing to read.
        if (readOnly) {
            EXPECT_EQ(ReadBytes("ship.wrl"), "old world");
        }
    }
}

// A scene found but then not opened (gone, or no longer readable, just then) fails phase 1
// without emptying the world that is there.
TEST(ConversionRun, scene_that_cannot_be_opened_keeps_the_world) {
    TempDir dir;
    WriteBytes("SHIP.ASC", Dos({"Ambient light color: Red=1 Green=1 Blue=1"}));
    WriteBytes("SHIP.WRL", "an older world\r\n");
    // The opens: the test for the scene, the test for the list, then phase 1's of the scene.
    dos::ArmFault(dos::FileOp::Open, 3, dos::kAccessDenied);
    const WholeRun run = RunWhole("ship");
    // Tells a fault that was never reached from one that was handled wrongly. The count of three
    // depends on how many files a run opens before phase 1 opens the scene, so a change to those
    // steps means a new number in ArmFault. The disarm that follows keeps the fault from reaching
    // into later tests.
    EXPECT_TRUE(dos::FaultFired());
    dos::DisarmFault();
    EXPECT_EQ(run.status, kRunFailed);
    EXPECT_NE(run.console.find("Disk access error on phase 1."), std::string::npos);
    EXPECT_EQ(run.notes, "korvexa: cannot open SHIP.ASC: permission denied\n");
    EXPECT_EQ(ReadBytes("SHIP.WRL"), "an older world\r\n");
}

// A scene that ends inside an object's point or index list fails the run, says where, and keeps
// the world that was there. A list that reads on into the next object's lines is warned of, and
// its world is written as ever.
TEST(ConversionRun, damaged_scenes) {
    const std::string ambient = "Ambient light color: Red=1 Green=1 Blue=1\r\n";
    // The strings built here are temporaries, but they live until the end of the whole return
    // expression, so the pointers from c_str() stay valid while Dos puts the lines together.
    auto object = [](const char* name, const char* counts) {
        return Dos({(std::string("Named object: \"") + name + "\"").c_str(),
                    (std::string("Tri-mesh, ") + counts).c_str()});
    };
    // The building blocks of the table: two points here and one face below. A row creates its
    // damage by declaring other counts than these, such as 3 vertices with this text or 2 faces
    // with one face line.
    const std::string vertices =
        Dos({"Vertex list:", "Vertex 0:  X:1 Y:2 Z:3", "Vertex 1:  X:4 Y:5 Z:6"});
    const std::string face = Dos({"Face 0:    A:0 B:1 C:1 AB:1", "Smoothing:  1"});
    const std::string steel = Dos({"Material:\"Steel\""});
    // A complete object with one point and one face, enough to fill a list before it that is one
    // short.
    const std::string cone = object("Cone", "Vertices: 1 Faces: 1") +
                             Dos({"Vertex 0:  X:7 Y:8 Z:9", "Face 0:    A:0 B:0 C:0 AB:1"});
    const std::string cut = "korvexa: cannot convert SHIP.ASC: it ends inside the ";
    const std::string intrudes = "korvexa: warning: SHIP.ASC: object \"BOX\" declares ";
    struct Case {
        const char* name;
        std::string scene;
        std::string notes;
        const char* counts; // the status line's counts of the last mesh, for a run that fails
    };
    // Where another object follows, its lines fill the gap: Box declares 3 points and has 2, takes
    // Cone's as the third, and the run succeeds with a warning. With 4 declared, the scene ends
    // after 2 + 1 points, so the warning says 2, the count when Cone was met, and the failure says
    // 3, the count at the end. Names appear in upper case and in full, even with 70 letters. A
    // face behind a Ctrl-Z is not counted.
    const std::vector<Case> cases = {
        {"ends_inside_the_face_list",
         ambient + object("Box", "Vertices: 2 Faces: 2") + vertices + face,
         cut + "face list of object \"BOX\", which declares 2 faces and has 1\n", "2 Faces:2"},
        {"ends_in_a_vertex_line",
         ambient + object("Box", "Vertices: 3 Faces: 1") + vertices + "Vert",
         cut + "vertex list of object \"BOX\", which declares 3 vertices and has 2\n", "3 Faces:1"},
        {"kind_line_last", ambient + object("Box", "Vertices: 1 Faces: 1"),
         cut + "vertex list of object \"BOX\", which declares 1 vertex and has 0\n", "1 Faces:1"},
        {"ctrl_z_inside_the_face_list",
         ambient + object("Box", "Vertices: 2 Faces: 2") + vertices + face + "\x1a" + face,
         cut + "face list of object \"BOX\", which declares 2 faces and has 1\n", "2 Faces:2"},
        {"no_vertices_declared",
         ambient + object("Box", "Vertices: 0 Faces: 1") +
             Dos({"Vertex 0:  X:1 Y:2 Z:3", "Vertex 1:  X:4 Y:5 Z:6"}) + face,
         cut + "vertex list of object \"BOX\", which declares 0 vertices and has 2\n", "0 Faces:1"},
        {"no_ambient_line", object("Box", "Vertices: 2 Faces: 2") + vertices + face,
         cut + "face list of object \"BOX\", which declares 2 faces and has 1\n", "2 Faces:2"},
        // Lists that read on into another object: the count met there, or at the scene's end.
        {"point_list_into_the_next_object",
         ambient + object("Box", "Vertices: 3 Faces: 1") + vertices + face + cone,
         intrudes + "3 vertices but has 2: its list reads on into the lines of object \"CONE\"\n",
         nullptr},
        {"face_list_into_the_next_object_after_the_material",
         ambient + object("Box", "Vertices: 2 Faces: 2") + vertices + face + steel + cone,
         intrudes + "2 faces but has 1: its list reads on into the lines of object \"CONE\"\n",
         nullptr},
        {"told_once_for_the_first_object_only",
         ambient + object("Box", "Vertices: 4 Faces: 1") + vertices + face +
             object("Sail", "Vertices: 1 Faces: 0") + Dos({"Vertex 0:  X:0 Y:0 Z:0"}) + cone,
         intrudes + "4 vertices but has 2: its list reads on into the lines of object \"SAIL\"\n",
         nullptr},
        {"long_lower_case_line_into_the_face_list",
         ambient + object("Box", "Vertices: 2 Faces: 2") + vertices + face + steel +
             Dos({("named object: \"" + std::string(70, 'c') + "\"").c_str(),
                  "Face 0:    A:0 B:0 C:0 AB:1"}),
         intrudes + "2 faces but has 1: its list reads on into the lines of object \"" +
             std::string(70, 'C') + "\"\n",
         nullptr},
        {"into_the_next_object_then_the_end",
         ambient + object("Box", "Vertices: 4 Faces: 1") + vertices + face + cone,
         intrudes + "4 vertices but has 2: its list reads on into the lines of object \"CONE\"\n" +
             cut + "vertex list of object \"BOX\", which declares 4 vertices and has 3\n",
         "4 Faces:1"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        TempDir dir;
        WriteBytes("SHIP.ASC", c.scene);
        // Laid down for each row, so that a failing run can be seen to leave the world alone and a
        // successful one to replace it.
        WriteBytes("SHIP.WRL", "an older world\r\n");
        const WholeRun run = RunWhole("ship");
        EXPECT_EQ(run.notes, c.notes);
        // The counts column doubles as the switch: a row that has it must fail, a row with null
        // must succeed.
        if (c.counts) {
            EXPECT_EQ(run.status, kRunFailed);
            // The status line ends in a bare carriage return, and the failing run then adds CR LF,
            // hence the "\r\r\n". Phase 2 is never announced.
            EXPECT_EQ(run.console, BannerText() +
                                       "PHASE 1 ON PROGRESS\r\n Processing: BOX Vertices:" +
                                       c.counts + "\r\r\n" + kFailed);
            EXPECT_EQ(ReadBytes("SHIP.WRL"), "an older world\r\n");
        } else {
            EXPECT_EQ(run.status, kRunSucceeded);
            EXPECT_NE(run.console.find(kSucceed), std::string::npos);
            // rfind with position 0 can match only at the very start, so this asks whether the
            // file begins with the VRML header.
            EXPECT_EQ(ReadBytes("SHIP.WRL").rfind("#VRML V1.0 ascii\r\n", 0), 0u);
        }
        // Holds for both outcomes: neither a half-written world nor a work file may stay behind.
        EXPECT_EQ(Entries("."), (std::vector<std::string>{"SHIP.ASC", "SHIP.WRL"}));
    }
}

// However many warnings came before, the line that says why a run failed is there.
TEST(ConversionRun, failure_told_after_many_warnings) {
    std::string scene = "Ambient light color: Red=1 Green=1 Blue=1\r\n", notes;
    // Each object Oi declares a point more than it has: its lists take the point and the face of
    // the object Xi after it.
    for (int i = 1; i <= 13; i++) {
        const std::string n = std::to_string(i);
        scene += Dos({("Named object: \"O" + n + "\"").c_str(), "Tri-mesh, Vertices: 2 Faces: 1",
                      "Vertex 0:  X:1 Y:2 Z:3"});
        // The thirteenth object gets no follower. Its point list therefore meets the end of the
        // scene, which turns the last shortfall into the failure, after twelve that were only
        // warnings.
        if (i == 13) break;
        scene += Dos({("Named object: \"X" + n + "\"").c_str(), "Tri-mesh, Vertices: 1 Faces: 1",
                      "Vertex 0:  X:1 Y:2 Z:3", "Face 0:    A:0 B:1 C:1 AB:1"});
        // Ten warnings are shown in full, so the expected text stops collecting after O10,
        // although O11 and O12 are short of a point as well.
        if (i <= 10)
            notes += "korvexa: warning: SHIP.ASC: object \"O" + n +
                     "\" declares 2 vertices but has 1: its list reads on into the lines of "
                     "object \"X" +
                     n + "\"\n";
    }
    TempDir dir;
    WriteBytes("SHIP.ASC", scene);
    const WholeRun run = RunEach({"ship"}, nullptr); // as standard error shows them
    EXPECT_EQ(run.status, kRunFailed);
    // Twelve warnings less the ten shown leave two, and the count of those comes last. The failure
    // itself is not among the lines left out and stands before that count.
    EXPECT_EQ(run.notes, notes +
                             "korvexa: cannot convert SHIP.ASC: it ends inside the vertex list of "
                             "object \"O13\", which declares 2 vertices and has 1\n"
                             "korvexa: 2 more lines left out\n");
}

// Warnings change nothing in the run: its console, world and status are those of a run
// without them.
TEST(ConversionRun, warnings) {
    const std::string mesh = Dos({"Named object: \"Box\"", "Tri-mesh, Vertices: 0 Faces: 1", "x",
                                  "Material:\"Steel\"", "Face 0: A:0 B:0 C:0 AB:1"});
    // The six fields of a complete entry, with a space, a tab and capitals mixed in. Together with
    // the whole_entry row, which expects no warning, they show that leading blanks and letter case
    // do not matter when a field is recognised.
    const std::string fields =
        Dos({"ambientColor 0 0 0", " diffuseColor 1 1 1", "\tspecularColor 0 0 0",
             "EMISSIVECOLOR 0 0 0", "shininess 0", "transparency 0"});
    std::string filler; // 60,000 lines: past the first MiB of the library as it is held
    // Each line has 20 bytes with its line end, so the filler comes to 1,200,000 bytes, beyond the
    // 1,048,576 of a mebibyte.
    for (int i = 0; i < 60000; i++) filler += "diffuseColor 0 0 0\r\n";
    struct Case {
        const char* name;
        std::string scene, library;
        const char* home; // KORVEXA, or null
        std::string notes;
    };
    const std::vector<Case> cases = {
        {"whole_entry", mesh, Dos({"MaterialName Steel"}) + fields, nullptr, ""},
        {"short_entry_takes_the_next_head", mesh,
         Dos({"MaterialName Steel", "ambientColor 1 0 0", "MaterialName Glass"}) + fields, nullptr,
         "korvexa: warning: MATERIAL.DEF line 3, in the entry taken for STEEL, is no Material "
         "field\n"},
        {"short_entry_past_the_first_mebibyte", mesh,
         filler + Dos({"MaterialName Steel", "ambientColor 1 0 0", "MaterialName Glass"}) + fields,
         nullptr,
         "korvexa: warning: MATERIAL.DEF line 60003, in the entry taken for STEEL, is no "
         "Material field\n"},
        {"entry_cut_by_the_end_of_the_file", mesh,
         Dos({"first line", "MaterialName Steel", "ambientColor 1 0 0"}), nullptr,
         "korvexa: warning: MATERIAL.DEF line 4, in the entry taken for STEEL, is no Material "
         "field (the file ends before it)\n"},
        {"korvexa_names_no_folder", mesh, "", "nowhere",
         "korvexa: warning: KORVEXA names nowhere, which is no folder: no material library is "
         "read\n"},
        {"korvexa_names_a_folder_without_a_library", mesh, "", ".",
         "korvexa: warning: KORVEXA names ., which holds no MATERIAL.DEF: no material of the "
         "scene is taken from a library\n"},
        {"scene_without_a_mesh", Dos({"Ambient light color: Red=1 Green=1 Blue=1"}), "", nullptr,
         "korvexa: warning: SHIP.ASC holds no triangle mesh: the world is empty\n"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        TempDir dir;
        WriteBytes("SHIP.ASC", c.scene);
        // An empty library column means that no library file exists, which is not the same as an
        // empty one: the row with KORVEXA set to "." depends on it.
        if (!c.library.empty()) WriteBytes("MATERIAL.DEF", c.library);
        const WholeRun run = RunWhole("ship", c.home);
        EXPECT_EQ(run.status, kRunSucceeded);
        EXPECT_EQ(run.notes, c.notes);
        EXPECT_NE(run.console.find(kSucceed), std::string::npos);
    }
}

// Input that the run leaves unused is warned of on standard error; the run is as without it.
TEST(ConversionRun, unused_input_is_warned_of) {
    // Without a material the object gets an empty line in that place. The temporary string inside
    // the conditional lives to the end of the return expression, so its pointer is still valid
    // when Dos reads it.
    auto mesh = [](const char* name, const char* material) {
        return Dos({(std::string("Named object: \"") + name + "\"").c_str(),
                    "Tri-mesh, Vertices: 0 Faces: 1", "x",
                    material ? (std::string("Material:\"") + material + "\"").c_str() : "",
                    "Face 0: A:0 B:0 C:0 AB:1"});
    };
    auto ambient = [](const char* level) {
        return "Ambient light color: Red=" + std::string(level) + " Green=" + level +
               " Blue=" + level + "\r\n";
    };
    // Its ambientColor of 1 1 1 serves as a mark: the last check of the loop looks for it in the
    // world to see whether the library entry was used.
    const std::string steel =
        Dos({"MaterialName Steel", "ambientColor 1 1 1", "diffuseColor 1 1 1",
             "specularColor 0 0 0", "emissiveColor 0 0 0", "shininess 0", "transparency 0"});
    // 245 letters, a separator and the 12 of MATERIAL.DEF make 258 bytes, too many for 255. With
    // "MATERIAL." the sum is exactly 255, so a name cut to fit would lead to a file that this case
    // really creates.
    const std::string longFolder(245, 'k');
    std::string manyLines;
    for (int i = 1; i <= 13; i++) manyLines += "obj=\"N" + std::to_string(i) + "\"\r\n";
    const std::string lit = ambient("1");
    // The middle of the warning, shared by the rows. The rows put "1 object gets" or "2 objects
    // get" in front, since the verb follows the number.
    const std::string black = " no library material and will look black in a viewer, since the "
                              "ambient light colour (";
    const std::string remedy = ") is black or nearly so: a library entry for their material, or a "
                               "brighter ambient light line, gives them colour\n";
    struct Case {
        const char* name;
        std::string scene, list;
        const char* home;    // KORVEXA: a folder made for the case, holding the library
        const char* library; // the library's name in it, or null
        std::string notes;
    };
    // An ambient level of 0.039 still counts as nearly black and 0.05 does not, so the limit lies
    // between them. Only objects without a library material are counted: with Sail made of Steel
    // one is left, while Wood, which no library offers, counts like no material at all. In the
    // list, obj=Sail is refused for its absent quotes, but the empty line and the second entry for
    // Box pass without a word.
    const std::vector<Case> cases = {
        {"list_lines_that_name_no_mesh", lit + mesh("Box", nullptr) + mesh("Sail", nullptr),
         Dos({"obj=\"Box\" url=\"b.htm\"", "obj=\"Nope\"", "obj=Sail url=\"s.htm\"",
              "\x01\xff\x7f garbage", "", "obj=\"box\" url=\"second.htm\""}),
         nullptr, nullptr,
         "korvexa: warning: SHIP.LST line 2 names object \"NOPE\", which the scene has no mesh "
         "of: it is not used\n"
         "korvexa: warning: SHIP.LST line 3 has no obj=\"...\" field: it is not used\n"
         "korvexa: warning: SHIP.LST line 4 has no obj=\"...\" field: it is not used\n"},
        {"ten_list_lines_then_a_count", lit + mesh("Box", nullptr), manyLines, nullptr, nullptr,
         [] {
             std::string notes;
             // Thirteen list lines name objects the scene does not have. The first ten are told in
             // full and the other three become a count.
             for (int i = 1; i <= 10; i++)
                 notes += "korvexa: warning: SHIP.LST line " + std::to_string(i) +
                          " names object \"N" + std::to_string(i) +
                          "\", which the scene has no mesh of: it is not used\n";
             return notes + "korvexa: 3 more lines left out\n";
         }()},
        {"black_world", ambient("0") + mesh("Box", nullptr) + mesh("Sail", "Steel"), "", "lib",
         "MATERIAL.DEF", "korvexa: warning: 1 object gets" + black + "0 0 0" + remedy},
        {"nearly_black_world", ambient("0.039") + mesh("Box", "Wood") + mesh("Sail", nullptr), "",
         nullptr, nullptr,
         "korvexa: warning: 2 objects get" + black + "0.039 0.039 0.039" + remedy},
        {"dim_world", ambient("0.05") + mesh("Box", nullptr), "", nullptr, nullptr, ""},
        {"black_world_every_object_from_the_library", ambient("0") + mesh("Box", "Steel"), "",
         "lib", "material.def", ""},
        {"folder_without_a_library_scene_without_materials", lit + mesh("Box", nullptr), "", "lib",
         nullptr, ""},
        {"folder_without_a_library", lit + mesh("Box", "Steel"), "", "lib", nullptr,
         "korvexa: warning: KORVEXA names lib, which holds no MATERIAL.DEF: no material of the "
         "scene is taken from a library\n"},
        // The library's name would be cut to MATERIAL. : that file is not read either.
        {"folder_too_long_for_the_library", lit + mesh("Box", "Steel"), "", longFolder.c_str(),
         "MATERIAL.",
         "korvexa: warning: KORVEXA names a folder too long for MATERIAL.DEF to "
         "follow it in a name of 255 bytes: no material library is read\n"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
#ifdef _WIN32
        // This compares pointers, not texts: the row holds the very pointer that c_str() gave.
        // longFolder must therefore stay unchanged and outlive the table.
        if (c.home == longFolder.c_str()) continue; // a path past Windows' 260 characters
#endif
        TempDir dir;
        WriteBytes("SHIP.ASC", c.scene);
        if (!c.list.empty()) WriteBytes("SHIP.LST", c.list);
        if (c.home) mkdir(c.home, 0755);
        // A row that names a library must also name a home folder, because c.home goes into a
        // std::string here and may not be null.
        if (c.library) WriteBytes(std::string(c.home) + "/" + c.library, steel);
        const WholeRun run = RunEach({"ship"}, c.home); // as standard error shows them
        EXPECT_EQ(run.status, kRunSucceeded);
        EXPECT_EQ(run.notes, c.notes);
        EXPECT_NE(run.console.find(kSucceed), std::string::npos);
        // Compares two yes-or-no answers, so it covers the rows with and without a library alike:
        // the mark of the Steel entry is in the world exactly when the console reported the
        // material as found.
        EXPECT_EQ(ReadBytes("SHIP.WRL").find("ambientColor 1 1 1") != std::string::npos,
                  run.console.find("STEEL found.") != std::string::npos);
    }
}

// The home folder is kept with one backslash at its end, added when there is none, so that a file
// name can be put straight after it. A path with forward slashes gets a backslash too, and an
// unset or empty variable stays empty instead of turning into the root.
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
        // No scene is needed: the word is null, and the home folder is set even on a run that has
        // nothing to convert.
        ConversionRun(run.state(), nullptr, c.variable);
        // Built from the data and its length, so the comparison covers exactly the stored bytes
        // and needs no terminating zero.
        EXPECT_EQ(std::string(run.state().scene.homeDir.data, run.state().scene.homeDir.len),
                  c.expected);
    }
}

// The library lies in another folder and in lower case, yet the run has to find it through the
// home path. Its six lines after the head are plain letters because only the "found" message is
// checked here, not the colours in the world.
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

namespace {

// The lines of a DOS text, without their line ends.
std::vector<std::string> DosLines(const std::string& text) {
    std::vector<std::string> lines;
    // Text without a closing line end still yields its last line: "a\r\nb" gives "a" and "b". A
    // closing CR LF adds no empty line after it, and empty text gives no lines at all.
    for (size_t at = 0; at < text.size();) {
        const size_t end = text.find("\r\n", at);
        // When no further CR LF exists, end is npos and the length becomes very large; substr then
        // stops at the end of the text.
        lines.push_back(text.substr(at, end - at));
        at = end == std::string::npos ? text.size() : end + 2;
    }
    return lines;
}

} // namespace

// The sample scene, its list and its library, each with an overlong line in front, give the
// world and the console of their DOS line ends with any other line ends of today's machines.
TEST(ConversionRun, line_ends_of_every_input) {
    const std::string examples = std::string(KORVEXA_SOURCE_DIR) + "/examples/";
    const std::string overlong(300, 'x');
    struct Input {
        const char* name;
        std::vector<std::string> lines;
    };
    std::vector<Input> inputs;
    for (const char* name : {"SHIP.ASC", "SHIP.LST", "MATERIAL.DEF"}) {
        std::vector<std::string> lines = DosLines(ReadBytes(examples + name));
        // Stops the test if a sample was not split. DosLines looks for CR LF alone, so a sample
        // stored with bare line feeds would come back as one long line, and the styles below would
        // have nothing to vary.
        ASSERT_GT(lines.size(), 1u) << name;
        // The extra line moves the rest of the file down by one. It must be skipped as one line
        // despite its 300 characters; if it were counted as several, the line number in the
        // expected warning would change.
        lines.insert(lines.begin(), overlong);
        inputs.push_back({name, lines});
    }
    struct Style {
        const char* name;
        std::vector<const char*> ends; // taken in turn, line by line
        bool lastLineEnded;
    };
    // The CR LF row has to stay first, since its output becomes the yardstick for the others. In
    // the mixed row a lone "\r" is followed by "\r\n" and not by "\n": with an empty line between
    // them, "\r" and "\n" would touch and read as a single line end.
    const std::vector<Style> styles = {
        {"cr_lf", {"\r\n"}, true},
        {"lf", {"\n"}, true},
        {"cr", {"\r"}, true},
        {"mixed", {"\n", "\r\n", "\r", "\r\n", "\n"}, true},
        {"lf_without_the_last_end", {"\n"}, false},
        {"cr_without_the_last_end", {"\r"}, false},
    };
    std::string dosWorld, dosConsole;
    for (const Style& style : styles) {
        SCOPED_TRACE(style.name);
        TempDir dir;
        for (const Input& input : inputs) {
            std::string bytes;
            for (size_t i = 0; i < input.lines.size(); i++) {
                bytes += input.lines[i];
                if (style.lastLineEnded || i + 1 < input.lines.size())
                    bytes += style.ends[i % style.ends.size()];
            }
            WriteBytes(input.name, bytes);
        }
        const WholeRun run = RunWhole("ship");
        EXPECT_EQ(run.status, kRunSucceeded);
        EXPECT_EQ(run.notes, "korvexa: warning: SHIP.LST line 1 has no obj=\"...\" field: it is "
                             "not used\n");
        const std::string world = ReadBytes("SHIP.WRL");
        // True for the first style alone, which stores the reference. The two assertions make sure
        // that this reference really used the list and the library; otherwise the styles could
        // agree on a world made without either.
        if (dosWorld.empty()) {
            dosWorld = world;
            dosConsole = run.console;
            ASSERT_NE(world.find("Texture2"), std::string::npos) << "the list was read";
            ASSERT_NE(world.find("diffuseColor 0.8 0.05 0.05"), std::string::npos)
                << "the library was read";
        }
        EXPECT_EQ(world, dosWorld);
        EXPECT_EQ(run.console, dosConsole);
    }
}

// The world that phase 2 (and a splice through the work file) makes anew keeps the permission
// bits and the group of the world that was there.
TEST(ConversionRun, world_keeps_its_mode_and_group) {
#ifdef _WIN32
    GTEST_SKIP() << "this host keeps no permission bits but read-only, which no world has";
#endif
    std::string longMesh =
        Dos({"Named object: \"Long\"", "Tri-mesh, Vertices: 9000 Faces: 2", "Vertex list:"});
    // Puts 9000 points in front of the first Material line, so the name of the material comes only
    // after a long stretch of the mesh has been read. This scene is for the pass that goes through
    // the work file.
    for (int i = 0; i < 9000; i++)
        longMesh += "Vertex " + std::to_string(i) + ": X:1.5 Y:2.5 Z:3.5\r\n";
    longMesh += Dos({"Face list:", "Face 0: A:0 B:1 C:2 AB:1", "Material:\"Steel\"",
                     "Face 1: A:0 B:2 C:1 AB:1", "Material:\"Steel\""});
    const std::string library =
        Dos({"MaterialName Steel", "ambientColor 0 0 0", "diffuseColor 1 1 1",
             "specularColor 0 0 0", "emissiveColor 0 0 0", "shininess 0", "transparency 0"});
    for (const bool splice : {false, true}) {
        SCOPED_TRACE(splice ? "a splice through the work file, then phase 2" : "phase 2");
        TempDir dir;
        WriteBytes("SHIP.ASC", splice ? longMesh : Fixture("tri01.asc"));
        WriteBytes("MATERIAL.DEF", library);
        WriteBytes("SHIP.WRL", "an older world\r\n");
        // A mode that a newly made file would not get by chance: under the common umask of 022 it
        // would be 0644. A world recreated without carrying the bits over would therefore show.
        ASSERT_EQ(chmod("SHIP.WRL", 0640), 0);
#ifdef _WIN32
        const bool root = false; // no groups to give
#else
        // Giving a file to an arbitrary group needs root, so the group is checked only then. An
        // owner of -1 tells chown to leave the owner as it is.
        const bool root = geteuid() == 0;
        if (root) {
            ASSERT_EQ(chown("SHIP.WRL", uid_t(-1), 4321), 0);
        }
#endif
        const WholeRun run = RunWhole("ship");
        EXPECT_EQ(run.status, kRunSucceeded) << run.console << run.notes;
        if (splice) {
            EXPECT_NE(ReadBytes("SHIP.WRL").find("diffuseColor 1 1 1"), std::string::npos);
        }
        struct stat st;
        ASSERT_EQ(stat("SHIP.WRL", &st), 0);
        // The mask drops the file type and keeps the permission bits along with set-user-ID,
        // set-group-ID and sticky, so none of those may have been added either.
        EXPECT_EQ(st.st_mode & 07777, 0640u);
        if (root) {
            EXPECT_EQ(st.st_gid, 4321u);
        }
    }
}

// --help, -h and --version answer on the descriptor and touch no file; any other word names a
// scene.
TEST(ConversionRun, options_of_the_first_word) {
    struct Case {
        const char* word;
        const char* starts; // the answer's first bytes, or null for a word that names a scene
    };
    // An option must match as a whole and in its exact case: "--HELP", "-vV" and "--version2" are
    // near misses that have to be left to be treated as scene names, and so is a null word.
    const std::vector<Case> cases = {
        {"--help", "Usage: korvexa NAME...\n"},
        {"-h", "Usage: korvexa NAME...\n"},
        {"--version", "korvexa 2.0\n"},
        {"-v", "korvexa 2.0\n"},
        {"-V", "korvexa 2.0\n"},
        {"-vV", nullptr},
        {"--HELP", nullptr},
        {"-help", nullptr},
        {"--version2", nullptr},
        {"ship", nullptr},
        {nullptr, nullptr},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.word ? c.word : "no word");
        TempDir dir;
        CapturedRun run;
        // The return value tells the caller whether the word was dealt with. It must agree with
        // the output: true with an answer written, false with nothing written.
        EXPECT_EQ(AnswerOption(c.word, run.state().console.fd), c.starts != nullptr);
        const std::string answer = run.ConsoleText();
        if (c.starts) {
            // Compares only as many bytes as the row gives, so the rest of the usage text can
            // change without touching the table.
            EXPECT_EQ(answer.substr(0, std::strlen(c.starts)), c.starts);
            EXPECT_EQ(answer.find('\r'), std::string::npos) << "the host's own line ends";
        } else {
            EXPECT_EQ(answer, "");
        }
        EXPECT_EQ(Entries("."), std::vector<std::string>());
    }
    // Fetches the full usage text once more, since the table looks only at its first line. The
    // loop below then asks for the parts a user depends on: the environment variables, the exit
    // status, and how to name a scene that looks like an option.
    const std::string usage = [] {
        CapturedRun run;
        AnswerOption("--help", run.state().console.fd);
        return run.ConsoleText();
    }();
    // The extension as the no-word run tells it ("Do not put .asc extension."): may be left out.
    for (const char* needed :
         {"KORVEXA ", "KORVEXA_NOSPLASH", "KORVEXA_NOSYNC", "NO_COLOR", "Exit status",
          "The extension .ASC may be left out; one given is cut.", "a scene -V.ASC is named ./-V"})
        EXPECT_NE(usage.find(needed), std::string::npos) << needed;
}
