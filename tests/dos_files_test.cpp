/*
 * Runs the DOS-style file layer against real files: names given in either letter case with
 * backslashes or slashes must reach the right entry, and failures must come back as DOS codes. The
 * name tests each work in a temporary folder, so relative names resolve there and the set of
 * entries that could match is known. A LineFile reports through the IoStatus it was built with, so
 * a test acts on the file and then reads the code from the status. The code tests check the
 * mapping from errno, first as a pure function and then through a real write that meets a size
 * limit.
 */
#include "platform/dos_files.h"

#include "tests/support.h"
#include "textkit/line_file.h"

#include <gtest/gtest.h>

#include <fcntl.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <csignal>
#include <cstring>
#include <memory>
#include <set>
#include <string>
#include <vector>

namespace {

// Opens name for reading and answers the code and the first line.
std::pair<uint16_t, std::string> OpenAndRead(const ShortText& name) {
    // Declared before the file that is bound to it, so it is destroyed after it.
    IoStatus io;
    auto file = std::make_unique<LineFile>(io);
    OpenForReading(*file, name);
    uint16_t code = TakeIoStatus(io);
    // After a failed open there is nothing to read or close, so the line stays empty. That is why
    // the failing rows of the lookup table expect "".
    ShortText line = code ? ShortText() : ReadLine(*file);
    if (!code) CloseLineFile(*file);
    return {code, std::string(line.data, line.len)};
}

TEST(DosNames, lookup) {
    TempDir dir;
    mkdir("Scenes", 0755);
    mkdir("Scenes/Deep", 0755);
    WriteBytes("Scenes/Deep/Ship.asc", "deep\r\n");
    // This and the next file differ only in case. "ship.asc" equals neither spelling, so byte
    // order decides: 'S' (0x53) sorts before 's' (0x73) and SHIP.ASC answers "exact".
    WriteBytes("ship.ASC", "lower\r\n");
    WriteBytes("SHIP.ASC", "exact\r\n");
    // Three spellings, none of them BOAT.ASC. 'B' sorts before 'b', and 'A' before 'a', so
    // BoAT.asc comes first and "b3" is expected. It is written last, so taking the oldest entry
    // would give a different answer.
    WriteBytes("Boat.asc", "b1\r\n");
    WriteBytes("bOAT.asc", "b2\r\n");
    WriteBytes("BoAT.asc", "b3\r\n");
    mkdir("SUB", 0755);
    WriteBytes("PLAIN", "file\r\n");

    struct Case {
        const char* name;
        const char* dosName;
        uint16_t code;
        const char* firstLine;
    };
    const std::vector<Case> cases = {
        {"exact_match_wins", "SHIP.ASC", 0, "exact"},
        {"case_insensitive_match", "ship.asc", 0, "exact"},
        {"first_in_byte_order_among_several", "BOAT.ASC", 0, "b3"},
        {"backslash_separates", "SCENES\\DEEP\\SHIP.ASC", 0, "deep"},
        {"slash_separates", "scenes/deep/SHIP.ASC", 0, "deep"},
        {"mixed_separators", "SCENES/DEEP\\ship.asc", 0, "deep"},
        {"dot_components", ".\\SCENES\\..\\SCENES\\DEEP\\SHIP.ASC", 0, "deep"},
        {"absolute_path", "", 0, "exact"}, // filled in below
        {"missing_file", "NONE.ASC", dos::kFileNotFound, ""},
        {"missing_directory", "NONE\\SHIP.ASC", dos::kPathNotFound, ""},
        {"file_as_directory", "PLAIN\\SHIP.ASC", dos::kPathNotFound, ""},
        {"directory_cannot_be_opened", "SUB", dos::kAccessDenied, ""},
        {"empty_name", "", dos::kFileNotFound, ""},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        std::string name = c.dosName;
        // The folder's path is known only at run time, so the row is picked out by its label. The
        // result mixes the slashes of the path with one backslash.
        if (std::string(c.name) == "absolute_path") name = dir.path() + "\\ship.asc";
        auto [code, line] = OpenAndRead(ShortText(name.data(), name.size()));
        EXPECT_EQ(code, c.code);
        EXPECT_EQ(line, c.firstLine);
    }
    // The explicit length 3 carries the NUL and the B into the name. Cut at the NUL, the name
    // would be "A", a plain missing file, and the code would be kFileNotFound instead.
    EXPECT_EQ(OpenAndRead(ShortText("A\0B", 3)).first, dos::kPathNotFound) << "a NUL in a name";
}

TEST(DosNames, create_empties_a_match_or_makes_the_name_as_given) {
    TempDir dir;
    WriteBytes("ship.wrl", "old contents");
    // A hard link gives the same file a second name. If creating swapped in a new file instead of
    // emptying this one, also.wrl would still read "old contents".
    ASSERT_EQ(link("ship.wrl", "also.wrl"), 0);
    mkdir("Out", 0755);
    IoStatus io;
    auto file = std::make_unique<LineFile>(io);
    CreateForWriting(*file, "SHIP.WRL");
    WriteLine(*file, "new");
    // The same LineFile is pointed at a second file without a close in between. The check of
    // ship.wrl below therefore also shows that the pending line reached the first file. OUT must
    // match the folder Out, while NEW.WRL, which matches nothing, keeps its spelling.
    CreateForWriting(*file, "OUT\\NEW.WRL");
    CloseLineFile(*file);
    EXPECT_EQ(io.code, 0);
    EXPECT_EQ(ReadBytes("ship.wrl"), "new\r\n");
    EXPECT_EQ(ReadBytes("also.wrl"), "new\r\n") << "the file itself is rewritten";
    EXPECT_FALSE(Exists("SHIP.WRL")) << "the existing spelling is kept";
    EXPECT_TRUE(Exists("Out/NEW.WRL"));
}

TEST(DosNames, read_only_and_directories_are_access_denied) {
    TempDir dir;
    WriteBytes("LOCKED.WRL", "keep");
    chmod("LOCKED.WRL", 0444);
    mkdir("TAKEN.WRL", 0755);
    // One status serves all the calls of this test, so the code is taken after each call, before
    // the next one can report its own.
    IoStatus io;
    auto file = std::make_unique<LineFile>(io);
    // Holds for root too: the owner's write bit is checked, not the kernel's answer.
    CreateForWriting(*file, "LOCKED.WRL");
    EXPECT_EQ(TakeIoStatus(io), dos::kAccessDenied);
    CreateForWriting(*file, "taken.wrl");
    EXPECT_EQ(TakeIoStatus(io), dos::kAccessDenied);
    EraseFile(io, "TAKEN.WRL");
    EXPECT_EQ(TakeIoStatus(io), dos::kAccessDenied);
    EraseFile(io, "MISSING.WRL");
    EXPECT_EQ(TakeIoStatus(io), dos::kFileNotFound);
    // A refused create must fail before it empties the file.
    EXPECT_EQ(ReadBytes("LOCKED.WRL"), "keep");
    EXPECT_TRUE(Exists("TAKEN.WRL"));
    // The program erases only files it made: their mode does not keep them, the folder's does.
    EraseFile(io, "LOCKED.WRL");
    EXPECT_EQ(TakeIoStatus(io), 0);
    EXPECT_FALSE(Exists("LOCKED.WRL"));
}

// Whatever holds the new name, in any spelling and even as a symlink, the rename must refuse and
// leave both sides as they were.
TEST(DosNames, rename_never_replaces) {
    TempDir dir;
    struct Case {
        const char* name;
        const char* existing; // an entry already under the new name, or null
        bool symlink;
        uint16_t code;
    };
    const std::vector<Case> cases = {
        {"free_name", nullptr, false, 0},
        {"same_spelling_taken", "TEMP.$$$", false, dos::kAccessDenied},
        {"other_case_taken", "temp.$$$", false, dos::kAccessDenied},
        {"taken_by_a_symlink", "Temp.$$$", true, dos::kAccessDenied},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        TempDir caseDir;
        WriteBytes("SHIP.WRL", "world");
        // The target of the symlink case. Its unchanged contents show that nothing was written
        // through the link.
        WriteBytes("ELSEWHERE", "other");
        if (c.existing && c.symlink) {
            ASSERT_EQ(symlink("ELSEWHERE", c.existing), 0);
        } else if (c.existing) {
            WriteBytes(c.existing, "leftover");
        }
        IoStatus io;
        // The source is given in lower case, so the rename has to find SHIP.WRL by the same
        // matching as an open.
        RenameFile(io, "ship.wrl", "TEMP.$$$");
        EXPECT_EQ(io.code, c.code);
        if (c.code == 0) {
            EXPECT_EQ(ReadBytes("TEMP.$$$"), "world");
            EXPECT_FALSE(Exists("SHIP.WRL"));
        } else {
            EXPECT_EQ(ReadBytes("SHIP.WRL"), "world");
            EXPECT_EQ(ReadBytes("ELSEWHERE"), "other");
            // Read through the symlink, the entry would give the "other" of ELSEWHERE, so only
            // ordinary leftovers are compared here.
            if (!c.symlink) {
                EXPECT_EQ(ReadBytes(c.existing), "leftover");
            }
        }
    }
    IoStatus io;
    RenameFile(io, "MISSING.WRL", "TEMP.$$$");
    EXPECT_EQ(io.code, dos::kFileNotFound);
}

TEST(DosNames, rename_across_file_systems_fails) {
    TempDir dir;
    // /dev/shm is a tmpfs of its own on Linux; the folder under /tmp usually is not.
    struct stat here, shm;
    if (stat(".", &here) != 0 || stat("/dev/shm", &shm) != 0 || here.st_dev == shm.st_dev)
        GTEST_SKIP() << "no second file system to rename onto";
    WriteBytes("SHIP.WRL", "world");
    // The process id keeps test processes that run at the same time from sharing a name in this
    // common folder.
    std::string target = "/dev/shm/korvexa-rename-" + std::to_string(getpid());
    IoStatus io;
    RenameFile(io, "SHIP.WRL", ShortText(target.data(), target.size()));
    EXPECT_EQ(io.code, dos::kNotSameDevice);
    // The source staying and the target being absent show that the rename is refused, not turned
    // into a copy and a delete.
    EXPECT_EQ(ReadBytes("SHIP.WRL"), "world");
    EXPECT_FALSE(Exists(target));
}

// Every reason the system can give is a code of the table, or the general failure: none reads
// as a code the program keeps for its own mistakes (103 to 105), and only a full disk is 101.
TEST(DosCodes, every_system_reason_is_a_code_of_the_table) {
    struct Case {
        const char* name;
        int error;
        uint16_t code;
    };
    // The rows with bare numbers catch an errno handed through unchanged: 103 would then read as
    // one of the program's own codes. 70000 does not fit 16 bits and would be cut to 4464, so it
    // has to be mapped before it is narrowed.
    const std::vector<Case> cases = {
        {"no_such_file", ENOENT, dos::kFileNotFound},
        {"no_such_folder", ENOTDIR, dos::kPathNotFound},
        {"too_many_open_files", EMFILE, dos::kTooManyOpenFiles},
        {"permission", EACCES, dos::kAccessDenied},
        {"memory", ENOMEM, dos::kOutOfMemory},
        {"other_file_system", EXDEV, dos::kNotSameDevice},
        {"disk_full", ENOSPC, dos::kDiskFull},
        {"file_size_limit", EFBIG, dos::kDiskFull},
        {"input_output", EIO, dos::kGeneralFailure},
        {"bad_descriptor", EBADF, dos::kGeneralFailure},
        {"errno_101", 101, dos::kGeneralFailure},
        {"errno_103", 103, dos::kGeneralFailure},
        {"errno_104", 104, dos::kGeneralFailure},
        {"errno_105", 105, dos::kGeneralFailure},
        {"none_given", 0, dos::kGeneralFailure},
        {"past_every_errno", 70000, dos::kGeneralFailure},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(dos::CodeOfErrno(c.error), c.code);
    }
    const std::set<uint16_t> table = {
        dos::kFileNotFound,   dos::kPathNotFound, dos::kTooManyOpenFiles,
        dos::kAccessDenied,   dos::kOutOfMemory,  dos::kNotSameDevice,
        dos::kGeneralFailure, dos::kDiskFull,     dos::kInterrupted};
    // Linux keeps its error numbers below 4096, so this range takes in each errno the system can
    // return, named above or not.
    for (int error = 0; error < 4096; error++) {
        const uint16_t code = dos::CodeOfErrno(error);
        EXPECT_TRUE(table.count(code)) << "errno " << error << " gives " << code;
        if (code == dos::kDiskFull) {
            // EDQUOT, a used-up quota, may count as a full disk too, though the table of cases has
            // no row for it.
            EXPECT_TRUE(error == ENOSPC || error == EFBIG || error == EDQUOT) << "errno " << error;
        }
    }
    // The fault seam gives each code the reason of a real failure of it.
    for (uint16_t code : table) EXPECT_EQ(dos::CodeOfErrno(dos::ErrnoOfCode(code)), code) << code;
    // The message keeps the system's own words for a reason the table has no text of.
    EXPECT_EQ(dos::ReasonText(EIO), "input/output error");
    EXPECT_EQ(dos::ReasonText(ENOMEM), "out of memory");
}

// A file that would pass the process's file-size limit is a full disk, whose reason the message
// gives: written through a line file (with nothing after the bytes the limit let through), and
// in a whole run, which fails and keeps the world of the run before.
TEST(DosCodes, a_file_size_limit_is_a_full_disk) {
    TempDir dir;
    std::string scene =
        Dos({"Ambient light color: Red=0.3 Green=0.3 Blue=0.3", "", "Named object: \"Box\"",
             "Tri-mesh, Vertices: 3000     Faces: 1", "Vertex list:"});
    // At 3000 vertices the world is far larger than the limit below. The scene is written before
    // the limit is set, so only output can meet it.
    for (int v = 0; v < 3000; v++)
        scene += "Vertex " + std::to_string(v) + ":  X:" + std::to_string(v) +
                 ".5     Y:0.25     Z:-1.0\r\n";
    scene += Dos({"Face list:", "Face 0:    A:0 B:1 C:2 AB:1 BC:1 CA:1", ""});
    WriteBytes("SHIP.ASC", scene);
    WriteBytes("SHIP.WRL", "an earlier world\r\n");
    constexpr rlim_t kLimit = 16384;
    // The limit is set in a child process: it also lowers the hard limit, which an ordinary
    // process cannot raise again, and would hinder later tests.
    const std::string answer = InChild(
        [] {
            // By default SIGXFSZ ends the process. With the signal ignored, the write fails with
            // EFBIG instead, which is the error under test.
            std::signal(SIGXFSZ, SIG_IGN);
            const struct rlimit limit = {kLimit, kLimit};
            if (setrlimit(RLIMIT_FSIZE, &limit) != 0) return std::string("no limit");
            IoStatus io;
            auto file = std::make_unique<LineFile>(io);
            CreateForWriting(*file, "OUT.TXT");
            // Each line is 98 characters plus CR LF, so 400 lines make 40000 bytes and pass the
            // limit of 16384.
            for (int i = 0; i < 400; i++) WriteLine(*file, std::string(98, 'x').c_str());
            CloseLineFile(*file);
            // The errno is copied out before TakeIoStatus takes the status, so that the answer can
            // give both.
            const int error = io.last.error;
            std::string answer =
                "code " + std::to_string(TakeIoStatus(io)) + ", " + std::strerror(error) + "\n";
            const WholeRun run = RunWhole("ship");
            return answer + run.notes + "status " + std::to_string(run.status) + "\n";
        },
        20, "a run under a file-size limit hung\n");
    EXPECT_EQ(answer, "code " + std::to_string(dos::kDiskFull) + ", " + std::strerror(EFBIG) +
                          "\n"
                          "korvexa: cannot write SHIP.WRL: the file would pass the size limit\n"
                          "status 1\n");
    // The limit falls inside a line: 163 whole lines make 16300 bytes and 84 bytes of the next one
    // fit. An exact size shows that no later write added anything.
    EXPECT_EQ(ReadBytes("OUT.TXT").size(), kLimit) << "only what the limit let through";
    EXPECT_EQ(ReadBytes("SHIP.WRL"), "an earlier world\r\n");
    // The full listing shows that the failed run left no file under a temporary name.
    EXPECT_EQ(Entries("."), (std::vector<std::string>{"OUT.TXT", "SHIP.ASC", "SHIP.WRL"}));
}

} // namespace
