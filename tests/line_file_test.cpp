#include "textkit/line_file.h"

#include "platform/dos_files.h"
#include "platform/fault_seam.h"
#include "tests/support.h"
#include "textkit/text_ops.h"

#include <gtest/gtest.h>

#include <sys/stat.h>

#include <memory>
#include <string>
#include <vector>

namespace {

std::string S(const ShortText& t) { return std::string(t.data, t.len); }

// Reads a whole file as the scan does: lines until AtEndOfFile.
std::vector<std::string> ReadAll(const std::string& bytes) {
    WriteBytes("IN.TXT", bytes);
    IoStatus io;
    auto file = std::make_unique<LineFile>(io);
    OpenForReading(*file, "IN.TXT");
    std::vector<std::string> lines;
    while (!AtEndOfFile(*file)) lines.push_back(S(ReadLine(*file)));
    EXPECT_EQ(S(ReadLine(*file)), "") << "reading after the end";
    EXPECT_TRUE(AtEndOfFile(*file));
    CloseLineFile(*file);
    // The scene's reading, upper-cased on the way, takes the same lines.
    OpenForReading(*file, "IN.TXT");
    ShortText upper;
    for (const std::string& line : lines) {
        ReadUpperLineInto(*file, upper);
        EXPECT_EQ(S(upper), S(UpperText(ShortText(line.data(), line.size()))));
    }
    EXPECT_TRUE(AtEndOfFile(*file));
    CloseLineFile(*file);
    EXPECT_EQ(io.code, 0);
    return lines;
}

TEST(ReadLine, line_rules) {
    using Lines = std::vector<std::string>;
    const std::string l300 = std::string(255, 'a') + std::string(45, 'b');
    struct Case {
        const char* name;
        std::string bytes;
        Lines expected;
    };
    const std::vector<Case> cases = {
        {"empty_file", "", {}},
        {"cr_lf_lines", "A\r\nB\r\n", {"A", "B"}},
        {"cr_cr_lf", "A\r\r\nB", {"A", "", "B"}},
        {"lone_cr_ends_line", "A\rB\r\n", {"A", "B"}},
        {"lone_cr_ends_later_line", "A\r\nB\rc\r\nd\r", {"A", "B", "c", "d"}},
        {"lf_only_file_is_one_line", "A\nB\nC\n", {"A\nB\nC\n"}},
        {"lf_only_file_cut_at_255",
         std::string(200, 'x') + "\n" + std::string(200, 'y') + "\n",
         {std::string(200, 'x') + "\n" + std::string(54, 'y')}},
        {"last_line_without_end", "A\r\nB", {"A", "B"}},
        {"ends_in_two_line_ends", "A\r\n\r\n", {"A", ""}},
        {"line_of_255_bytes", std::string(255, 'a') + "\r\nB\r\n", {std::string(255, 'a'), "B"}},
        {"line_of_300_bytes", l300 + "\r\nB\r\n", {std::string(255, 'a'), "B"}},
        {"overlong_line_ending_in_lone_cr", l300 + "\rB", {std::string(255, 'a'), "B"}},
        {"ctrl_z_ends_file",
         "A\r\nB\r\nC\x1A"
         "D\r\nE\r\n",
         {"A", "B", "C"}},
        {"ctrl_z_in_overlong_line", l300 + "\x1A\r\nB", {std::string(255, 'a')}},
        {"ctrl_z_first",
         "\x1A"
         "A\r\n",
         {}},
        {"nul_and_tab_are_characters", std::string("a\0\tb\r\n", 6), {std::string("a\0\tb", 4)}},
        {"lf_after_cr_only_once", "A\r\n\nB", {"A", "\nB"}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        TempDir dir;
        EXPECT_EQ(ReadAll(c.bytes), c.expected);
    }
}

TEST(ReadLine, lines_across_buffer_refills) {
    TempDir dir;
    // Lines of every length up to 300, so line ends fall on every offset of the buffer.
    std::string bytes;
    std::vector<std::string> expected;
    for (int round = 0; round < 3; round++)
        for (int n = 0; n <= 300; n++) {
            bytes += std::string(size_t(n), char('a' + n % 26)) + "\r\n";
            expected.push_back(std::string(size_t(n < 255 ? n : 255), char('a' + n % 26)));
        }
    ASSERT_GT(bytes.size(), LineFile::kBufferSize);
    EXPECT_EQ(ReadAll(bytes), expected);
}

// A jump reads the piece of the file around the place, so the place must be found inside it:
// lines of every length up to 300 bytes in a file of many pieces, jumped to in a shuffled
// order, forwards and backwards, read as they stand and at the place jumped to.
TEST(LineFile, jumps_onwards_and_back_land_on_their_line) {
    TempDir dir;
    std::string bytes;
    std::vector<std::string> lines;
    unsigned seed = 3;
    for (int i = 0; i < 2000; i++) {
        seed = seed * 1103515245u + 12345u;
        const std::string line = std::to_string(i) + std::string((seed >> 16) % 300, 'x');
        lines.push_back(line.substr(0, 255));
        bytes += line + "\r\n";
    }
    WriteBytes("IN.TXT", bytes);
    IoStatus io;
    auto file = std::make_unique<LineFile>(io);
    OpenForReading(*file, "IN.TXT");
    std::vector<uint64_t> offsets;
    while (!AtEndOfFile(*file)) {
        offsets.push_back(FilePosition(*file));
        ReadLine(*file);
    }
    ASSERT_EQ(offsets.size(), lines.size());
    size_t i = 0;
    for (size_t k = 0; k < 3 * lines.size(); k++) {
        seed = seed * 1103515245u + 12345u;
        // Mostly a line near the last one, as lookups in a list go; now and then anywhere.
        i = seed % 7 == 0 ? (seed >> 8) % lines.size()
                          : (i + lines.size() + seed % 5 - 2) % lines.size();
        SeekLineFile(*file, offsets[i]);
        ASSERT_EQ(FilePosition(*file), offsets[i]);
        ASSERT_EQ(S(ReadLine(*file)), lines[i]) << "line " << i;
        if (i + 1 < lines.size()) {
            ASSERT_EQ(S(ReadLine(*file)), lines[i + 1]) << "after line " << i;
        }
    }
    CloseLineFile(*file);
    EXPECT_EQ(io.code, 0);
}

TEST(LineFile, written_lines_end_in_cr_lf_and_nothing_else) {
    TempDir dir;
    IoStatus io;
    auto file = std::make_unique<LineFile>(io);
    CreateForWriting(*file, "OUT.TXT");
    WriteLine(*file, "first");
    WriteText(*file, "n=");
    WriteText(*file, int32_t(0));
    WriteText(*file, ' ');
    WriteText(*file, int32_t(-120));
    WriteText(*file, ' ');
    WriteText(*file, int32_t(-2147483647 - 1));
    WriteLine(*file, "");
    CloseLineFile(*file);
    EXPECT_EQ(io.code, 0);
    EXPECT_EQ(ReadBytes("OUT.TXT"), "first\r\nn=0 -120 -2147483648\r\n");
}

// Blocks are taken ahead of a long file's bytes as it is written; what is left of them past its
// end goes back at closing, and so does all of it when the file is emptied again.
TEST(LineFile, blocks_taken_ahead_go_back_at_closing) {
    TempDir dir;
    IoStatus io;
    auto file = std::make_unique<LineFile>(io);
    const std::string line(200, 'x');
    for (const bool emptied : {false, true}) {
        SCOPED_TRACE(emptied ? "emptied, then written again" : "written once");
        CreateNewForWriting(*file, "OUT.TXT");
        for (int i = 0; i < 20000; i++) WriteLine(*file, ShortText(line.c_str()));
        if (emptied) {
            EmptyLineFile(*file);
            for (int i = 0; i < 100; i++) WriteLine(*file, ShortText(line.c_str()));
        }
        CloseLineFile(*file);
        EXPECT_EQ(io.code, 0);
        struct stat st;
        ASSERT_EQ(stat("OUT.TXT", &st), 0);
        EXPECT_EQ(st.st_size, (emptied ? 100 : 20000) * 202);
        EXPECT_LE(st.st_blocks * 512, st.st_size + 4096) << "blocks left past the end";
        unlink("OUT.TXT");
    }
}

// A full buffer keeps what KeepBackFrom asked for while it takes at most half of the buffer,
// so the bytes from there can still be read back without the system; the file gets every byte
// in its order either way.
TEST(LineFile, full_buffer_keeps_back_a_short_block) {
    struct Case {
        const char* name;
        size_t before, after; // bytes written before and after the keep is asked for
        bool kept;            // still held back from the keep on
    };
    const size_t half = LineFile::kBufferSize / 2;
    const std::vector<Case> cases = {
        {"block_of_a_quarter_buffer", half + half / 2, half, true},
        {"block_of_half_the_buffer", half, half + half / 2, false},
        {"keep_at_the_start", 0, 3 * half, false},
        {"block_through_two_flushes", 3 * half, 3 * half, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        TempDir dir;
        IoStatus io;
        auto file = std::make_unique<LineFile>(io);
        CreateForWriting(*file, "OUT.TXT");
        std::string all;
        auto write = [&](size_t count) {
            for (size_t n = 0; n < count; n += 100) {
                const std::string line = std::to_string(all.size()) + std::string(90, '.');
                WriteLine(*file, ShortText(line.data(), line.size()));
                all += line + "\r\n";
            }
        };
        write(c.before);
        const uint64_t keep = FilePosition(*file);
        KeepBackFrom(*file, keep);
        write(c.after);
        EXPECT_EQ(file->base <= keep, c.kept);
        if (c.kept) {
            auto in = std::make_unique<LineFile>(io);
            OpenHeldBack(*in, *file, keep);
            EXPECT_EQ(S(ReadLine(*in)), all.substr(keep, all.find('\r', keep) - keep));
            CloseLineFile(*in);
        }
        CloseLineFile(*file);
        EXPECT_EQ(io.code, 0);
        EXPECT_EQ(ReadBytes("OUT.TXT"), all);
    }
}

// Lines put together at LineRoom are stored as WriteLine stores them, whatever room the buffer
// has left; with a failure pending there is no room and nothing is written.
TEST(LineFile, lines_put_together_in_place_read_back_as_written) {
    TempDir dir;
    IoStatus io;
    auto file = std::make_unique<LineFile>(io);
    CreateForWriting(*file, "OUT.TXT");
    std::string all;
    unsigned seed = 11;
    for (int i = 0; i < 3000; i++) {
        seed = seed * 1103515245u + 12345u;
        const std::string line((seed >> 16) % 256, char('a' + i % 26));
        if (i % 3 == 0) {
            WriteLine(*file, ShortText(line.data(), line.size()));
        } else {
            char* room = LineRoom(*file);
            ASSERT_NE(room, nullptr);
            std::memcpy(room, line.data(), line.size());
            std::memset(room + line.size(), '#', 16); // past the line: no part of the file
            EndLineInRoom(*file, line.size());
        }
        all += line + "\r\n";
    }
    io.code = 5;
    EXPECT_EQ(LineRoom(*file), nullptr);
    io.code = 0;
    CloseLineFile(*file);
    EXPECT_EQ(io.code, 0);
    EXPECT_EQ(ReadBytes("OUT.TXT"), all);
}

TEST(LineFile, reopening_starts_from_first_line) {
    TempDir dir;
    WriteBytes("IN.TXT", "one\r\ntwo\r\n");
    IoStatus io;
    auto file = std::make_unique<LineFile>(io);
    OpenForReading(*file, "IN.TXT");
    EXPECT_EQ(S(ReadLine(*file)), "one");
    OpenForReading(*file, "IN.TXT");
    EXPECT_EQ(S(ReadLine(*file)), "one");
    EXPECT_EQ(S(ReadLine(*file)), "two");
    CloseLineFile(*file);
    EXPECT_EQ(io.code, 0);
}

TEST(LineFile, states_and_their_codes) {
    TempDir dir;
    IoStatus io;
    auto file = std::make_unique<LineFile>(io);

    CloseLineFile(*file);
    EXPECT_EQ(TakeIoStatus(io), kNotOpen) << "closing a closed file";
    EXPECT_EQ(S(ReadLine(*file)), "");
    EXPECT_EQ(TakeIoStatus(io), kNotOpenForReading);
    EXPECT_TRUE(AtEndOfFile(*file));
    EXPECT_EQ(TakeIoStatus(io), kNotOpenForReading);
    WriteLine(*file, "x");
    EXPECT_EQ(TakeIoStatus(io), kNotOpenForWriting);

    CreateForWriting(*file, "OUT.TXT");
    EXPECT_EQ(S(ReadLine(*file)), "");
    EXPECT_EQ(TakeIoStatus(io), kNotOpenForReading) << "reading a file open for writing";
    WriteLine(*file, "kept");
    OpenForReading(*file, "OUT.TXT"); // closes it first, storing what was written
    EXPECT_EQ(io.code, 0);
    EXPECT_EQ(S(ReadLine(*file)), "kept");
    WriteText(*file, "x");
    EXPECT_EQ(TakeIoStatus(io), kNotOpenForWriting) << "writing a file open for reading";

    OpenForReading(*file, "MISSING.TXT");
    EXPECT_EQ(file->state, FileState::Closed);
    EXPECT_EQ(TakeIoStatus(io), 2);
    EXPECT_EQ(TakeIoStatus(io), 0) << "a second take";
}

TEST(IoStatus, pending_failure_stops_reading_and_writing_only) {
    TempDir dir;
    WriteBytes("IN.TXT", "one\r\ntwo\r\n");
    IoStatus io;
    auto in = std::make_unique<LineFile>(io);
    auto out = std::make_unique<LineFile>(io);
    OpenForReading(*in, "IN.TXT");
    CreateForWriting(*out, "OUT.TXT");
    WriteLine(*out, "before");

    OpenForReading(*std::make_unique<LineFile>(io), "MISSING.TXT");
    ASSERT_EQ(io.code, 2);
    EXPECT_EQ(S(ReadLine(*in)), "") << "nothing read while a failure is pending";
    EXPECT_TRUE(AtEndOfFile(*in)) << "so that every reading loop ends";
    WriteLine(*out, "during");
    EXPECT_FALSE(FileExists(io, "IN.TXT")) << "a pending failure makes FileExists false";
    EXPECT_EQ(io.code, 0) << "and FileExists takes it";

    EXPECT_EQ(S(ReadLine(*in)), "one") << "nothing was consumed";
    WriteLine(*out, "after");
    CloseLineFile(*out);
    CloseLineFile(*in);
    EXPECT_EQ(io.code, 0);
    EXPECT_EQ(ReadBytes("OUT.TXT"), "before\r\nafter\r\n");
}

TEST(IoStatus, failing_close_replaces_pending_code) {
    TempDir dir;
    IoStatus io;
    auto out = std::make_unique<LineFile>(io);
    CreateForWriting(*out, "OUT.TXT");
    WriteLine(*out, "held back");
    io.code = 2;
    dos::ArmFault(dos::FileOp::Write, 1, dos::kDiskFull);
    CloseLineFile(*out);
    dos::DisarmFault();
    EXPECT_EQ(io.code, dos::kDiskFull);
    EXPECT_EQ(out->state, FileState::Closed) << "released also after the failure";
}

TEST(IoStatus, read_failure_ends_file_there) {
    TempDir dir;
    WriteBytes("IN.TXT", "one\r\ntwo\r\n");
    IoStatus io;
    auto in = std::make_unique<LineFile>(io);
    OpenForReading(*in, "IN.TXT");
    dos::ArmFault(dos::FileOp::Read, 1, 5);
    EXPECT_EQ(S(ReadLine(*in)), "");
    dos::DisarmFault();
    EXPECT_EQ(TakeIoStatus(io), 5);
    EXPECT_TRUE(AtEndOfFile(*in));
    CloseLineFile(*in);
    EXPECT_EQ(io.code, 0);
}

TEST(FileExists, answers) {
    TempDir dir;
    WriteBytes("FILE.TXT", "x");
    WriteBytes("READONLY.TXT", "x");
    chmod("READONLY.TXT", 0444);
    mkdir("SUB", 0755);
    IoStatus io;
    EXPECT_TRUE(FileExists(io, "FILE.TXT"));
    EXPECT_TRUE(FileExists(io, "file.txt")) << "matched without regard to case";
    EXPECT_TRUE(FileExists(io, "READONLY.TXT"));
    EXPECT_FALSE(FileExists(io, "MISSING.TXT"));
    EXPECT_FALSE(FileExists(io, "SUB")) << "a directory is no file";
    EXPECT_FALSE(FileExists(io, "NOWHERE\\FILE.TXT"));
    EXPECT_EQ(io.code, 0);
}

} // namespace
