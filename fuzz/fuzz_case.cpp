/*
 * Splits a fuzzing input into scene, list and library, writes them into a fresh folder, converts
 * the scene there and compares what is left with what went in. RunFuzzCase drives it all: while
 * the conversion runs, a watch on file operations keeps phase 1's world in phase1World, then Check
 * reads the folder and the console text. When Check finds nothing, the scene is converted again
 * for CheckGlb. The checks use relative names, so they need the case folder as current folder.
 * That folder, the console and phase1World belong to the whole process, so cases must run one at a
 * time.
 */
#include "fuzz/fuzz_case.h"

#include "platform/fault_seam.h"
#include "run/conversion_run.h"
#include "run/program_state.h"

#include <dirent.h>
#include <fcntl.h>
#include <ftw.h>
#include <sys/mman.h>
#include <sys/stat.h>
#include <unistd.h>

#include <nlohmann/json.hpp>

#include <climits>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <set>

// Both marks are seven characters long, and Split skips either one by the length of this one, so
// their lengths must stay equal.
const char kListMark[] = "@@LST@@";
const char kLibraryMark[] = "@@DEF@@";

namespace {

const std::string kEndMarker = "} #The End of The WoRLd\r\n";
const std::string kSucceed = "Converting succeed.\r\n";

// A file that cannot be opened reads as empty; Check tells a missing file from an empty one by the
// folder's entries.
std::string ReadAll(const char* path) {
    std::string bytes;
    int fd = open(path, O_RDONLY | O_CLOEXEC);
    if (fd < 0) return bytes;
    char buffer[65536];
    ssize_t n;
    while ((n = read(fd, buffer, sizeof buffer)) > 0) bytes.append(buffer, size_t(n));
    close(fd);
    return bytes;
}

// The bytes go in one write, and a short count is a failure. close stands first in the last line
// so that the descriptor is released even when the write failed.
bool WriteAll(const char* path, const std::string& bytes) {
    int fd = open(path, O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0644);
    if (fd < 0) return false;
    bool ok = write(fd, bytes.data(), bytes.size()) == ssize_t(bytes.size());
    return close(fd) == 0 && ok;
}

std::set<std::string> Entries(const char* folder) {
    std::set<std::string> names;
    if (DIR* d = opendir(folder)) {
        while (dirent* e = readdir(d))
            if (std::string(e->d_name) != "." && std::string(e->d_name) != "..")
                names.insert(e->d_name);
        closedir(d);
    }
    return names;
}

int RemoveEntry(const char* path, const struct stat*, int, FTW*) { return remove(path); }

// The folder the cases run in, made once per process and removed at its exit.
std::string& BaseFolder() {
    static std::string base;
    if (base.empty()) {
        const char* tmp = std::getenv("TMPDIR");
        std::string pattern = std::string(tmp && *tmp ? tmp : "/tmp") + "/korvexa-fuzz-XXXXXX";
        if (!mkdtemp(pattern.data())) std::abort();
        base = pattern;
        // Registered after base was constructed, so at exit this runs before base is destroyed.
        // FTW_DEPTH gives a folder's contents before the folder, which remove needs, and FTW_PHYS
        // keeps the walk from following symbolic links.
        std::atexit([] { nftw(BaseFolder().c_str(), RemoveEntry, 16, FTW_DEPTH | FTW_PHYS); });
    }
    return base;
}

// The console, a file in memory that each case empties.
int ConsoleFd() {
    static int fd = memfd_create("korvexa-console", MFD_CLOEXEC);
    if (fd < 0) std::abort();
    return fd;
}

std::string ConsoleText(int fd) {
    std::string text;
    char buffer[4096];
    ssize_t n;
    off_t offset = 0;
    while ((n = pread(fd, buffer, sizeof buffer, offset)) > 0) {
        text.append(buffer, size_t(n));
        offset += n;
    }
    return text;
}

// The world as phase 2 found it: the last rename of a run is phase 2's.
std::string phase1World;
// Phase 2 links the work file to phase 1's world before the compacted one takes the name, so at a
// Link SHIP.WRL still holds phase 1's bytes. A later Link in the same run replaces the copy.
void KeepWorldAtRename(dos::FileOp kind, dos::Name) {
    if (kind == dos::FileOp::Link) phase1World = ReadAll("SHIP.WRL");
}

// Drops whole CR LF pairs; a lone CR or a lone LF stays and so shows up as a difference.
std::string WithoutLineEnds(const std::string& text) {
    std::string out;
    for (size_t i = 0; i < text.size(); i++) {
        if (text[i] == '\r' && i + 1 < text.size() && text[i + 1] == '\n') {
            i++;
            continue;
        }
        out += text[i];
    }
    return out;
}

struct Parts {
    std::string scene, list, library;
    bool hasList = false, hasLibrary = false;
};

Parts Split(const std::string& input) {
    Parts parts;
    const size_t markLength = sizeof kListMark - 1;
    const size_t list = input.find(kListMark), library = input.find(kLibraryMark);
    // A part starts after its own mark and ends where the other mark begins, if that lies past the
    // start, else at the input's end. In S@@LST@@L@@DEF@@D the marks are at 1 and 9: the list runs
    // from 8 to 9 and gives L, the library from 16 to the end and gives D.
    auto part = [&](size_t start, size_t other) {
        start += markLength;
        const size_t end = other != std::string::npos && other > start ? other : input.size();
        return input.substr(start, end - start);
    };
    // npos is the largest size_t, so the minimum is the earlier mark found, and with neither the
    // whole input is the scene.
    parts.scene = input.substr(0, std::min(list, library));
    if ((parts.hasList = list != std::string::npos)) parts.list = part(list, library);
    if ((parts.hasLibrary = library != std::string::npos)) parts.library = part(library, list);
    return parts;
}

std::string Check(const Parts& parts, const std::string& console, const std::string& notes) {
    // A scene that ends inside an object's list fails the run, which then leaves no world.
    const bool cutShort =
        notes.find("korvexa: cannot convert SHIP.ASC: it ends inside the ") != std::string::npos;
    // The length is tested first because the subtraction would wrap on a console text shorter than
    // the verdict.
    if (!cutShort &&
        (console.size() < kSucceed.size() ||
         console.compare(console.size() - kSucceed.size(), kSucceed.size(), kSucceed) != 0))
        return "the run did not succeed:\n" + console;
    if (ReadAll("SHIP.ASC") != parts.scene) return "the scene changed";
    if (parts.hasList && ReadAll("SHIP.LST") != parts.list) return "the list changed";
    if (parts.hasLibrary && ReadAll("home/MATERIAL.DEF") != parts.library)
        return "the library changed";

    std::set<std::string> expected = {"SHIP.ASC", "SHIP.WRL", "home"};
    if (parts.hasList) expected.insert("SHIP.LST");
    if (cutShort) expected.erase("SHIP.WRL");
    if (Entries(".") != expected) return "unexpected entries in the folder";
    if (Entries("home") !=
        (parts.hasLibrary ? std::set<std::string>{"MATERIAL.DEF"} : std::set<std::string>{}))
        return "unexpected entries in the home folder";
    if (cutShort) return "";

    const std::string world = ReadAll("SHIP.WRL");
    if (world.size() < kEndMarker.size() ||
        world.compare(world.size() - kEndMarker.size(), kEndMarker.size(), kEndMarker) != 0)
        return "the world does not end with its end marker";
    for (size_t i = 0; i < world.size(); i++) {
        if (world[i] == 0x1A) return "a 0x1A in the world would end it for phase 2";
        if (world[i] == '\r' && (i + 1 == world.size() || world[i + 1] != '\n'))
            return "a CR without LF in the world";
        if (world[i] == '\n' && (i == 0 || world[i - 1] != '\r'))
            return "an LF without CR in the world";
    }
    // Phase 2 joins element lines and may end a block with an empty line: nothing else changes.
    if (WithoutLineEnds(phase1World) != WithoutLineEnds(world))
        return "phase 2 changed more than line ends";
    return "";
}

// The GLB of the same scene: whole (its header's length is its size), its JSON readable, and
// every primitive's indices within its vertices.
std::string CheckGlb(const std::string& console) {
    if (console.size() < kSucceed.size() ||
        console.compare(console.size() - kSucceed.size(), kSucceed.size(), kSucceed) != 0)
        return "the glTF run did not succeed:\n" + console;
    const std::string glb = ReadAll("SHIP.GLB");
    // Five words: the file's magic, version and whole length, then the JSON chunk's length and
    // type. The JSON starts after these 20 bytes.
    uint32_t header[5];
    if (glb.size() < sizeof header) return "the GLB is shorter than its header";
    std::memcpy(header, glb.data(), sizeof header);
    if (header[0] != 0x46546C67 || header[1] != 2 || header[2] != glb.size() ||
        header[3] + 20 > glb.size())
        return "the GLB's header does not tell the file";
    const nlohmann::json json = nlohmann::json::parse(glb.substr(20, header[3]), nullptr, false);
    if (json.is_discarded()) return "the GLB's JSON cannot be read";
    if (json.contains("meshes"))
        for (const auto& mesh : json["meshes"])
            for (const auto& primitive : mesh["primitives"]) {
                const auto& indices = json["accessors"][primitive["indices"].get<size_t>()];
                const auto& positions =
                    json["accessors"][primitive["attributes"]["POSITION"].get<size_t>()];
                // Tests the maximum the index accessor declares, which PutIndices computes,
                // against the vertex count: with 8 vertices a maximum of 7 passes and 8 fails.
                if (indices["max"][0].get<double>() >= positions["count"].get<double>())
                    return "a primitive's index passes its vertices";
            }
    return "";
}

} // namespace

std::string RunFuzzCase(const uint8_t* data, size_t size) {
    const Parts parts = Split(std::string(reinterpret_cast<const char*>(data), size));
    const std::string folder = BaseFolder() + "/case";
    char previous[PATH_MAX];
    // mkdir fails on a folder that exists, so each case depends on the one before having removed
    // its own.
    if (!getcwd(previous, sizeof previous) || mkdir(folder.c_str(), 0755) != 0 ||
        chdir(folder.c_str()) != 0 || mkdir("home", 0755) != 0)
        return "cannot make the case folder " + folder;
    bool written = WriteAll("SHIP.ASC", parts.scene);
    if (parts.hasList) written = written && WriteAll("SHIP.LST", parts.list);
    if (parts.hasLibrary) written = written && WriteAll("home/MATERIAL.DEF", parts.library);

    std::string failure = "cannot write the inputs";
    if (written) {
        const int console = ConsoleFd();
        // Truncating does not move the file position; without the seek the next write would land
        // at the old position and leave zero bytes before it.
        if (ftruncate(console, 0) != 0 || lseek(console, 0, SEEK_SET) != 0) std::abort();
        const std::string home = folder + "/home";
        auto state = std::make_unique<ProgramState>(console, ConsoleMode::Plain);
        phase1World.clear();
        dos::DisarmFault();
        dos::WatchFileOps(KeepWorldAtRename);
        ConversionRun(*state, "ship", home.c_str());
        dos::WatchFileOps(nullptr);
        failure = Check(parts, ConsoleText(console), state->notes.held);
        // The whole scene of the same input as GLB, beside the world.
        if (failure.empty()) {
            if (ftruncate(console, 0) != 0 || lseek(console, 0, SEEK_SET) != 0) std::abort();
            state = std::make_unique<ProgramState>(console, ConsoleMode::Plain);
            OutputForms glb;
            glb.glb = true;
            ConversionRun(*state, "ship", home.c_str(), glb);
            failure = CheckGlb(ConsoleText(console));
        }
    }
    if (chdir(previous) != 0) std::abort();
    nftw(folder.c_str(), RemoveEntry, 16, FTW_DEPTH | FTW_PHYS);
    return failure;
}
