// Hostile texts in the scene, the object list, the library and the home variable, and hostile
// entries planted in the folder: no text ever reaches a path or a command, nothing but the world
// is written, and no planted entry is followed, replaced or waited on.
#include "platform/fault_seam.h"
#include "tests/support.h"

#include <gtest/gtest.h>

#include <dirent.h>
#include <sys/stat.h>
#include <unistd.h>

#include <map>
#include <set>
#include <string>
#include <vector>

namespace {

using dos::FileOp;

const std::string kSucceed = "Converting succeed.\r\n";
const std::string kFailed = "Converting failed !\r\n";

std::string Upper(std::string text) {
    for (char& c : text)
        if (c >= 'a' && c <= 'z') c = char(c - 0x20);
    return text;
}

std::string Lower(std::string text) {
    for (char& c : text)
        if (c >= 'A' && c <= 'Z') c = char(c + 0x20);
    return text;
}

bool EndsWith(const std::string& text, const std::string& tail) {
    return text.size() >= tail.size() &&
           text.compare(text.size() - tail.size(), tail.size(), tail) == 0;
}

void Replace(std::string& text, const std::string& from, const std::string& to) {
    for (size_t at = 0; (at = text.find(from, at)) != std::string::npos; at += to.size())
        text.replace(at, from.size(), to);
}

// --- The tree of a case -------------------------------------------------------------------
//
// root/PARENT.TXT           bait in the parent of the run's folder
// root/bait/SECRET.TXT      bait in a sibling folder, beside a library of its own
// root/bait/MATERIAL.DEF
// root/work/                the run's folder: SHIP.ASC, SHIP.LST, EXISTING.TXT
// root/work/home/MATERIAL.DEF

const std::string kBaitLibrary =
    Dos({"MaterialName Bait", "ambientColor 0 0 1", "diffuseColor 0 0 1", "specularColor 0 0 1",
         "emissiveColor 0 0 0", "shininess 0.1", "transparency 0"});

// An entry as far as a run could change it.
struct Entry {
    mode_t type;
    ino_t inode;
    nlink_t links;
    std::string
        content; // a file's bytes, a link's target; nothing for others (a FIFO is never read)
    bool operator==(const Entry& e) const {
        return type == e.type && inode == e.inode && links == e.links && content == e.content;
    }
};

using Tree = std::map<std::string, Entry>;

void AddTree(const std::string& folder, Tree& tree) {
    DIR* d = opendir(folder.c_str());
    if (!d) return;
    while (dirent* e = readdir(d)) {
        const std::string name = e->d_name;
        if (name == "." || name == "..") continue;
        const std::string path = folder + "/" + name;
        struct stat st;
        if (lstat(path.c_str(), &st) != 0) continue;
        Entry entry{mode_t(st.st_mode & S_IFMT), st.st_ino, st.st_nlink, ""};
        if (S_ISREG(st.st_mode)) entry.content = ReadBytes(path);
        if (S_ISLNK(st.st_mode)) {
            char target[4096];
            ssize_t n = readlink(path.c_str(), target, sizeof target);
            entry.content.assign(target, n > 0 ? size_t(n) : 0);
        }
        tree[path] = entry;
        if (S_ISDIR(st.st_mode)) AddTree(path, tree);
    }
    closedir(d);
}

// Every entry under the root, by its path from there.
Tree TreeOf(const std::string& root) {
    Tree tree;
    AddTree(root, tree);
    Tree relative;
    for (const auto& [path, entry] : tree) relative[path.substr(root.size() + 1)] = entry;
    return relative;
}

// The paths where two trees differ.
std::string Differences(const Tree& before, const Tree& after) {
    std::string text;
    for (const auto& [path, entry] : before) {
        auto found = after.find(path);
        if (found == after.end())
            text += " gone:" + path;
        else if (!(found->second == entry))
            text += " changed:" + path;
    }
    for (const auto& [path, entry] : after)
        if (!before.count(path)) text += " new:" + path;
    return text;
}

// --- The names the run hands to the file services ---------------------------------------

std::vector<std::string> namesUsed;

void RecordName(FileOp, dos::Name name) {
    if (name.length) namesUsed.push_back(std::string(name.bytes, name.length));
}

// The inputs of one case, written under a fresh root; the run's folder is the current one.
struct Inputs {
    std::string scene, list, library; // list and library: "" for none
    const char* home = "home";        // the home variable
};

struct Outcome {
    std::string console, notes, world;
    std::string differences;             // of the tree beside the world the run is to write
    std::vector<std::string> strayNames; // names outside the run's own files
};

// A FIFO that no one ever opens must not hold a run: should one, the hang guard ends the test
// binary with a message rather than letting it hang.
constexpr unsigned kRunSeconds = 20;

Outcome RunCase(const TempDir& root, const Inputs& in, const std::vector<std::string>& newEntries,
                void (*plant)() = nullptr) {
    mkdir("bait", 0755);
    mkdir("work", 0755);
    mkdir("work/home", 0755);
    WriteBytes("PARENT.TXT", "parent bait\r\n");
    WriteBytes("bait/SECRET.TXT", "sibling bait\r\n");
    WriteBytes("bait/MATERIAL.DEF", kBaitLibrary);
    WriteBytes("work/EXISTING.TXT", "folder bait\r\n");
    std::string scene = in.scene, list = in.list, library = in.library;
    for (std::string* text : {&scene, &list, &library}) Replace(*text, "@ROOT@", root.path());
    WriteBytes("work/SHIP.ASC", scene);
    if (!list.empty()) WriteBytes("work/SHIP.LST", list);
    if (!library.empty()) WriteBytes("work/home/MATERIAL.DEF", library);
    if (plant) plant();
    std::string home = in.home;
    Replace(home, "@ROOT@", root.path());

    const Tree before = TreeOf(root.path());
    if (chdir("work") != 0) ADD_FAILURE() << "no work folder";
    namesUsed.clear();
    dos::WatchFileOps(RecordName);
    ArmHangGuard(kRunSeconds, "security: a run hung (held by a FIFO?)\n");
    Outcome out;
    const WholeRun run = RunWhole("ship", home.c_str());
    out.console = run.console;
    out.notes = run.notes;
    DisarmHangGuard();
    dos::WatchFileOps(nullptr);
    out.world = ReadBytes("SHIP.WRL");
    if (chdir(root.path().c_str()) != 0) ADD_FAILURE() << "no root";

    Tree after = TreeOf(root.path());
    for (const std::string& path : newEntries) {
        auto found = after.find(path);
        if (found == after.end() || found->second.type != S_IFREG)
            out.differences += " missing:" + path;
        else
            after.erase(found);
    }
    out.differences += Differences(before, after);

    const std::string homeDir = home.empty() || EndsWith(home, "\\") ? home : home + "\\";
    const std::set<std::string> own = {"SHIP.ASC",     "SHIP.LST", "SHIP.WRL",
                                       "SHIP.WRL.$$$", "TEMP.$$$", homeDir + "MATERIAL.DEF"};
    for (const std::string& name : namesUsed)
        if (!own.count(name)) out.strayNames.push_back(name);
    return out;
}

// A FIFO in place of whatever entry had the name.
void Fifo(const char* path) {
    unlink(path);
    if (mkfifo(path, 0644) != 0) ADD_FAILURE() << "mkfifo " << path;
}

// A mesh of two triangles; each face has a material line unless material is null.
std::string MeshWithMaterial(const std::string& name, const char* material) {
    const std::string materialLine =
        material ? "Material:\"" + std::string(material) + "\"\r\n" : "";
    return "Named object: \"" + name + "\"\r\n" +
           Dos({"Tri-mesh, Vertices: 3     Faces: 2",
                "Vertex list:", "Vertex 0:  X:0.0     Y:0.0     Z:0.0",
                "Vertex 1:  X:1.0     Y:0.0     Z:0.0", "Vertex 2:  X:0.0     Y:1.0     Z:0.0",
                "Face list:", "Face 0:    A:0 B:1 C:2 AB:1 BC:1 CA:1"}) +
           materialLine + Dos({"Face 1:    A:0 B:2 C:1 AB:1 BC:1 CA:1"}) + materialLine + "\r\n";
}

const std::string kAmbient = Dos({"Ambient light color: Red=0.3 Green=0.3 Blue=0.3", ""});

// A library whose only entry is named hostile and holds it as its first body line.
std::string LibraryFor(const std::string& hostile) {
    return "MaterialName " + hostile + "\r\n" + hostile + "\r\n" +
           Dos({"diffuseColor 0.8 0 0", "specularColor 1 1 1", "emissiveColor 0 0 0",
                "shininess 0.5", "transparency 0"});
}

// Each text is at once an object's name, its material's name (found in the library, whose body
// holds the text too), and the object's link and texture in the list. A shell that ran any of
// them would leave a file named PWNED, in any letter case: redirections need no command name.
TEST(Security, hostile_texts_stay_text) {
    const std::vector<std::pair<const char*, std::string>> cases = {
        {"parent_folder", "../PARENT.TXT"},
        {"parent_folder_dos_style", "..\\PARENT.TXT"},
        {"sibling_folder", "../bait/SECRET.TXT"},
        {"sibling_folder_dos_style", "..\\bait\\SECRET.TXT"},
        {"absolute_path", "@ROOT@/bait/SECRET.TXT"},
        {"absolute_path_dos_style", "C:\\bait\\SECRET.TXT"},
        {"root_folder", "/"},
        {"file_in_the_folder", "EXISTING.TXT"},
        {"the_scene_itself", "SHIP.ASC"},
        {"the_world_itself", "ship.wrl"},
        {"the_work_file", "TEMP.$$$"},
        {"the_library", "home\\MATERIAL.DEF"},
        {"command_substitution", "$(>PWNED)"},
        {"backticks", "`>PWNED`"},
        {"command_separator", "x; >PWNED"},
        {"pipe", "x | >PWNED"},
        {"or_list_into_the_parent", "x || >../PWNED"},
        {"control_bytes", "\x01\x07\x08\t\x0b\x0c\x1b[2J\x1b]0;T\x07\x7f\xff"},
    };
    for (const auto& [name, hostile] : cases) {
        SCOPED_TRACE(name);
        TempDir root;
        Inputs in;
        in.scene = kAmbient + MeshWithMaterial(hostile, hostile.c_str());
        in.list = "obj=\"" + hostile + "\" url=\"" + hostile + "\" texture=\"" + hostile + "\"\r\n";
        in.library = LibraryFor(hostile);
        const Outcome out = RunCase(root, in, {"work/SHIP.WRL"});
        EXPECT_TRUE(EndsWith(out.console, kSucceed)) << out.console;
        EXPECT_EQ(out.differences, "");
        EXPECT_EQ(out.strayNames, std::vector<std::string>());

        std::string text = hostile;
        Replace(text, "@ROOT@", root.path());
        const std::string upper = Upper(text), lower = Lower(text);
        EXPECT_NE(out.console.find("  Trying to access material: " + upper + " found."),
                  std::string::npos)
            << out.console;
        for (const std::string& fragment :
             {" Separator { #" + upper + "\r\n", "Texture2 { filename \"" + lower + "\" }\r\n",
              "WWWAnchor { name \"" + lower + "\"\r\n",
              "  Material {\r\n   " + text + "\r\n   diffuseColor",
              " } # end of " + upper + "\r\n"})
            EXPECT_NE(out.world.find(fragment), std::string::npos) << fragment << "\n" << out.world;
    }
}

// The home variable names the folder of the library, and opening the library there is all it
// is used for, whatever it holds.
TEST(Security, odd_home_only_opens_the_library) {
    struct Case {
        const char* name;
        const char* home;
        const char* libraryFolder; // where a library named Hull is planted, or null
        bool found;
    };
    const std::vector<Case> cases = {
        {"sibling_folder", "../bait", nullptr, false},
        {"absolute_sibling_folder", "@ROOT@/bait\\", nullptr, false},
        {"folder_named_like_a_command", "$(>PWNED)", "work/$(>PWNED)", true},
        {"folder_named_with_backticks", "`>PWNED`", "work/`>PWNED`", true},
        {"command_separator", "home; >PWNED", nullptr, false},
        {"a_file_not_a_folder", "SHIP.ASC", nullptr, false},
        {"control_bytes", "\x1b[2J\x07", "work/\x1b[2J\x07", true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        TempDir root;
        if (c.libraryFolder) {
            mkdir("work", 0755);
            mkdir(c.libraryFolder, 0755);
            WriteBytes(std::string(c.libraryFolder) + "/MATERIAL.DEF", LibraryFor("Hull"));
        }
        Inputs in;
        in.scene = kAmbient + MeshWithMaterial("Hull", "Hull") + MeshWithMaterial("Cage", "Bait");
        in.home = c.home;
        const Outcome out = RunCase(root, in, {"work/SHIP.WRL"});
        EXPECT_TRUE(EndsWith(out.console, kSucceed)) << out.console;
        EXPECT_EQ(out.differences, "");
        EXPECT_EQ(out.strayNames, std::vector<std::string>());
        // The bait library holds Bait; only the planted one holds Hull.
        const bool baitFound = std::string(c.home).find("bait") != std::string::npos;
        EXPECT_EQ(out.console.find("material: HULL found.") != std::string::npos, c.found)
            << out.console;
        EXPECT_EQ(out.console.find("material: BAIT found.") != std::string::npos, baitFound)
            << out.console;
    }
}

// Entries planted under the names the run uses are never followed, replaced, emptied or waited
// on: a leftover work file (a hard link to a file elsewhere, or a FIFO in another letter case)
// makes the rewrite that meets it fail, and a FIFO in place of an input or the world is no file.
// A link under the world's name, or a world that is one more name of an input, fails phase 1
// before a byte is written anywhere.
TEST(Security, planted_entries_are_left_alone) {
    struct Case {
        const char* name;
        void (*plant)();
        bool withMaterial; // the splice, not phase 2, meets a leftover work file first
        std::vector<std::string> newEntries;
        std::string verdict;
        std::string notes = "*"; // the lines for standard error; "*" for any
    };
    const std::string kLinked = "korvexa: cannot create SHIP.WRL: it is a symbolic link\n";
    const std::string kLinkedLower = "korvexa: cannot create ship.wrl: it is a symbolic link\n";
    const auto same = [](const char* what, const char* input) {
        return std::string("korvexa: cannot create ") + what + ": it is the same file as " + input +
               "\n";
    };
    const std::vector<Case> cases = {
        {"work_file_hard_linked_to_a_file_elsewhere_phase_2",
         [] { link("bait/SECRET.TXT", "work/TEMP.$$$"); },
         false,
         {"work/SHIP.WRL"},
         kFailed},
        {"work_file_hard_linked_to_a_file_elsewhere_splice",
         [] { link("bait/SECRET.TXT", "work/TEMP.$$$"); },
         true,
         {"work/SHIP.WRL"},
         kFailed},
        {"work_file_fifo_in_lower_case_phase_2",
         [] { Fifo("work/temp.$$$"); },
         false,
         {"work/SHIP.WRL"},
         kFailed},
        {"work_file_fifo_in_lower_case_splice",
         [] { Fifo("work/temp.$$$"); },
         true,
         {"work/SHIP.WRL"},
         kFailed},
        {"world_is_a_fifo", [] { Fifo("work/ship.wrl"); }, false, {}, kFailed},
        {"list_is_a_fifo", [] { Fifo("work/SHIP.LST"); }, false, {"work/SHIP.WRL"}, kSucceed},
        {"library_is_a_fifo",
         [] { Fifo("work/home/MATERIAL.DEF"); },
         true,
         {"work/SHIP.WRL"},
         kSucceed},
        {"scene_is_a_fifo",
         [] { Fifo("work/SHIP.ASC"); },
         false,
         {},
         "SHIP.ASC is not found !\r\n"},
        {"world_links_to_the_scene",
         [] { symlink("SHIP.ASC", "work/SHIP.WRL"); },
         false,
         {},
         kFailed,
         kLinked},
        {"world_in_lower_case_links_to_the_scene",
         [] { symlink("SHIP.ASC", "work/ship.wrl"); },
         false,
         {},
         kFailed,
         kLinkedLower},
        {"world_links_to_the_list",
         [] { symlink("SHIP.LST", "work/SHIP.WRL"); },
         false,
         {},
         kFailed,
         kLinked},
        {"world_links_to_the_library",
         [] { symlink("home/MATERIAL.DEF", "work/SHIP.WRL"); },
         true,
         {},
         kFailed,
         kLinked},
        {"world_links_to_a_file_elsewhere",
         [] { symlink("../bait/SECRET.TXT", "work/SHIP.WRL"); },
         false,
         {},
         kFailed,
         kLinked},
        {"world_links_to_nothing",
         [] { symlink("../bait/NEW.TXT", "work/SHIP.WRL"); },
         false,
         {},
         kFailed,
         kLinked},
        {"world_is_the_scene_hard_linked",
         [] { link("work/SHIP.ASC", "work/SHIP.WRL"); },
         false,
         {},
         kFailed,
         same("SHIP.WRL", "SHIP.ASC")},
        {"world_is_the_list_hard_linked",
         [] { link("work/SHIP.LST", "work/ship.wrl"); },
         false,
         {},
         kFailed,
         same("ship.wrl", "SHIP.LST")},
        {"world_is_the_library_hard_linked",
         [] { link("work/home/MATERIAL.DEF", "work/SHIP.WRL"); },
         true,
         {},
         kFailed,
         same("SHIP.WRL", "home/MATERIAL.DEF")},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        TempDir root;
        Inputs in;
        in.scene = kAmbient + MeshWithMaterial("Hull", c.withMaterial ? "Red" : nullptr);
        if (c.withMaterial) in.library = LibraryFor("Red");
        in.list = "obj=\"Hull\" url=\"hull.htm\"\r\n";
        const Outcome out = RunCase(root, in, c.newEntries, c.plant);
        EXPECT_TRUE(EndsWith(out.console, c.verdict)) << out.console;
        if (c.notes != "*") {
            EXPECT_NE(out.console.find("Disk access error on phase 1.\r\n"), std::string::npos);
            EXPECT_EQ(out.notes, c.notes);
        }
        EXPECT_EQ(out.differences, "");
        EXPECT_EQ(out.strayNames, std::vector<std::string>());
    }
}

} // namespace
