#include "textkit/line_file.h"

#include "platform/dos_files.h"
#include "platform/fault_seam.h"
#include "tests/support.h"
#include "textkit/text_ops.h"

#include <gtest/gtest.h>

#include <sys/stat.h>

#include <memory>
#include <random>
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
        {"lf_only", "A\nB\nC\n", {"A", "B", "C"}},
        {"cr_only", "A\rB\rC\r", {"A", "B", "C"}},
        {"lf_cr_is_two_line_ends", "A\n\rB\n\r", {"A", "", "B", ""}},
        {"mixed_line_ends", "A\r\nB\nC\rD\n\nE", {"A", "B", "C", "D", "", "E"}},
        {"last_line_without_end_after_lf", "A\nB", {"A", "B"}},
        {"overlong_line_ending_in_lone_lf", l300 + "\nB", {std::string(255, 'a'), "B"}},
        {"overlong_line_ending_in_lf_cr", l300 + "\n\rB", {std::string(255, 'a'), "", "B"}},
        {"line_of_255_bytes_ending_in_lf",
         std::string(255, 'a') + "\nB",
         {std::string(255, 'a'), "B"}},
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
        {"lf_after_cr_only_once", "A\r\n\nB", {"A", "", "B"}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        TempDir dir;
        EXPECT_EQ(ReadAll(c.bytes), c.expected);
    }
}

TEST(ReadLine, lines_across_buffer_refills) {
    TempDir dir;
    // Lines of every length up to 300, so line ends fall on every offset of the buffer, over
    // three buffers' worth.
    constexpr int kRounds = 12;
    std::string bytes;
    std::vector<std::string> expected;
    for (int round = 0; round < kRounds; round++)
        for (int n = 0; n <= 300; n++) {
            bytes += std::string(size_t(n), char('a' + n % 26)) + "\r\n";
            expected.push_back(std::string(size_t(n < 255 ? n : 255), char('a' + n % 26)));
        }
    ASSERT_GT(bytes.size(), 2 * LineFile::kBufferSize);
    EXPECT_EQ(ReadAll(bytes), expected);
    // The position before each line is that line's offset in the file, across every refill.
    IoStatus io;
    auto file = std::make_unique<LineFile>(io);
    OpenForReading(*file, "IN.TXT");
    uint64_t offset = 0;
    for (int round = 0; round < kRounds; round++)
        for (int n = 0; n <= 300; n++) {
            ASSERT_EQ(FilePosition(*file), offset) << "round " << round << ", line of " << n;
            ReadLine(*file);
            offset += uint64_t(n) + 2;
        }
    EXPECT_EQ(FilePosition(*file), bytes.size());
    CloseLineFile(*file);
    EXPECT_EQ(io.code, 0);
}

// The four readers agree on random lines (every byte but the end mark, line ends of each kind,
// lines up to 300 bytes, across refills): ViewLine gives ReadLine's line, ReadScannedLine gives
// the upper-cased line and a bit for each of its colons, and TakeMarkedLine, where it takes a
// line, gives it as it is with a bit for each colon and each of its letters in either case.
TEST(ReadLine, scanned_and_viewed_lines_are_read_lines) {
    TempDir dir;
    std::mt19937 random(5);
    // First a line whose CR is the first buffer's last byte, its LF the next buffer's first.
    std::string bytes;
    while (bytes.size() + 300 < LineFile::kBufferSize) bytes += std::string(98, 'p') + "\r\n";
    bytes += std::string(LineFile::kBufferSize - 1 - bytes.size(), 'q') + "\r\n";
    while (bytes.size() < 6 * LineFile::kBufferSize) {
        const size_t n = random() % 3 ? random() % 80 : random() % 300;
        for (size_t i = 0; i < n; i++) {
            char c = char(random() % 8 ? ' ' + random() % 95 : random() % 256);
            if (random() % 6 == 0) c = ':';
            bytes += c == '\x1a' ? 'x' : c;
        }
        bytes += random() % 4 ? "\r\n" : random() % 2 ? "\n" : "\r";
    }
    WriteBytes("IN.TXT", bytes);
    IoStatus io;
    auto plain = std::make_unique<LineFile>(io), scanned = std::make_unique<LineFile>(io),
         viewed = std::make_unique<LineFile>(io), marked = std::make_unique<LineFile>(io);
    OpenForReading(*plain, "IN.TXT");
    OpenForReading(*scanned, "IN.TXT");
    OpenForReading(*viewed, "IN.TXT");
    OpenForReading(*marked, "IN.TXT");
    ShortText line, spare;
    uint16_t colons[16];
    const char letters[4] = {'X', 'Y', 'Z', 'U'};
    long lines = 0, marks = 0;
    while (!AtEndOfFile(*plain)) {
        const ShortText expected = ReadLine(*plain);
        ASSERT_FALSE(AtEndOfFile(*scanned));
        ReadScannedLine(*scanned, line, colons);
        ASSERT_TRUE(line == UpperText(expected)) << "line " << lines;
        for (int i = 0; i < line.len; i++)
            ASSERT_EQ((colons[i / 16] >> (i % 16) & 1) != 0, line.data[i] == ':')
                << "line " << lines << ", byte " << i;
        ASSERT_FALSE(AtEndOfFile(*viewed));
        const LineView view = ViewLine(*viewed, spare);
        ASSERT_TRUE(ShortText(view.bytes, view.length) == expected) << "line " << lines;
        ASSERT_FALSE(AtEndOfFile(*marked));
        MarkedLine m;
        if (TakeMarkedLine(*marked, letters, m)) {
            ASSERT_TRUE(ShortText(m.bytes, m.length) == expected) << "line " << lines;
            LineMarks want{};
            for (int i = 0; i < expected.len; i++) {
                const char c = expected.data[i];
                want.colons |= uint64_t(c == ':') << i;
                for (int k = 0; k < 4; k++)
                    want.letters[k] |= uint64_t(c == letters[k] || c == letters[k] + 32) << i;
            }
            ASSERT_EQ(m.marks.colons, want.colons) << "line " << lines;
            for (int k = 0; k < 4; k++) ASSERT_EQ(m.marks.letters[k], want.letters[k]) << lines;
            marks++;
        } else {
            ASSERT_TRUE(expected.len > 62 || ReadLine(*marked) == expected) << "line " << lines;
            if (expected.len > 62) ReadLine(*marked);
        }
        lines++;
    }
    EXPECT_TRUE(AtEndOfFile(*scanned));
    EXPECT_TRUE(AtEndOfFile(*viewed));
    EXPECT_TRUE(AtEndOfFile(*marked));
    EXPECT_GT(lines, 5000);
    EXPECT_GT(marks, lines / 3);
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
// end goes back at closing, also when the file is created again under its name and written
// shorter.
TEST(LineFile, blocks_taken_ahead_go_back_at_closing) {
#ifdef _WIN32
    GTEST_SKIP() << "this host takes no blocks ahead";
#else
    TempDir dir;
    IoStatus io;
    auto file = std::make_unique<LineFile>(io);
    const std::string line(200, 'x');
    for (const bool again : {false, true}) {
        SCOPED_TRACE(again ? "created again, then written shorter" : "written once");
        CreateForWriting(*file, "OUT.TXT");
        for (int i = 0; i < 20000; i++) WriteLine(*file, ShortText(line.c_str()));
        if (again) {
            CreateForWriting(*file, "OUT.TXT");
            for (int i = 0; i < 100; i++) WriteLine(*file, ShortText(line.c_str()));
        }
        CloseLineFile(*file);
        EXPECT_EQ(io.code, 0);
        struct stat st;
        ASSERT_EQ(stat("OUT.TXT", &st), 0);
        EXPECT_EQ(st.st_size, (again ? 100 : 20000) * 202);
        EXPECT_LE(st.st_blocks * 512, st.st_size + 4096) << "blocks left past the end";
        unlink("OUT.TXT");
    }
#endif
}

// What HoldFrom asked for stays in memory whatever its size, the buffer growing for it, so the
// bytes from there can still be replaced without the system, also by more bytes than the buffer
// has room left for, or moved to another file. The file gets every byte in its order, with the
// replacement where it was made.
TEST(LineFile, a_hold_keeps_its_bytes_for_replacing) {
    struct Case {
        const char* name;
        size_t before, after; // bytes written before and after the hold is asked for
        size_t grows;         // the replacement's bytes beyond those it replaces
    };
    const size_t half = LineFile::kBufferSize / 2;
    const std::vector<Case> cases = {
        {"block_of_a_quarter_buffer", half + half / 2, half, 10},
        {"block_of_half_the_buffer", half, half + half / 2, 10},
        {"hold_at_the_start", 0, 3 * half, 10},
        {"block_of_several_buffers", 3 * half, 9 * half, 10},
        {"never_flushed", 1000, half, 300},
        {"replacement_past_a_nearly_full_buffer", 2 * half - 30000, 29000, 20000},
        {"replacement_shorter_than_the_bytes", half + half / 2, half, 0},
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
        const uint64_t hold = FilePosition(*file);
        HoldFrom(*file, hold);
        write(c.after);
        ASSERT_EQ(FilePosition(*file), all.size());
        if (std::string(c.name) == "replacement_past_a_nearly_full_buffer") {
            ASSERT_LT(all.size(), LineFile::kBufferSize) << "nothing flushed yet";
            ASSERT_GT(all.size() + c.grows, LineFile::kBufferSize) << "no room left for it";
        }
        // The first line held, with its line end, replaced: by fewer bytes, or by more.
        const size_t to = all.find('\n', hold) + 1;
        const std::string replacement =
            c.grows ? std::string(to - hold + c.grows, 'R') : std::string("R\r\n");
        ASSERT_TRUE(ReplaceHeld(*file, hold, to, replacement.data(), replacement.size()));
        all.replace(hold, to - hold, replacement);
        EXPECT_EQ(FilePosition(*file), all.size());
        // The rest of the held bytes moved to another file, the first written on after them.
        auto other = std::make_unique<LineFile>(io);
        CreateForWriting(*other, "REST.TXT");
        const uint64_t rest = hold + replacement.size();
        MoveHeldTo(*file, rest, *other);
        EXPECT_EQ(FilePosition(*file), rest);
        CloseLineFile(*other);
        EXPECT_EQ(ReadBytes("REST.TXT"), all.substr(rest));
        all.resize(rest);
        EndHold(*file);
        WriteLine(*file, "after the replacement");
        all += "after the replacement\r\n";
        CloseLineFile(*file);
        EXPECT_EQ(io.code, 0);
        EXPECT_EQ(ReadBytes("OUT.TXT"), all);
    }
}

// Lines of every length, and texts, numbers and bytes written in pieces, are stored as written
// wherever they meet the end of the buffer; a flush hands over everything written so far.
TEST(LineFile, lines_across_buffer_flushes_read_back_as_written) {
    TempDir dir;
    IoStatus io;
    auto file = std::make_unique<LineFile>(io);
    CreateForWriting(*file, "OUT.TXT");
    std::string all;
    unsigned seed = 11;
    for (int i = 0; i < 20000; i++) {
        seed = seed * 1103515245u + 12345u;
        const std::string line((seed >> 16) % 256, char('a' + i % 26));
        if (i % 3 == 0) {
            WriteText(*file, ShortText(line.data(), line.size()));
            WriteText(*file, int32_t(i));
            WriteText(*file, '\r');
            WriteText(*file, '\n');
            all += line + std::to_string(i) + "\r\n";
        } else {
            WriteLine(*file, ShortText(line.data(), line.size()));
            all += line + "\r\n";
        }
        if (i == 12000) {
            FlushLineFile(*file);
            EXPECT_EQ(ReadBytes("OUT.TXT"), all) << "stored at the flush";
        }
    }
    ASSERT_GT(all.size(), 3 * LineFile::kBufferSize);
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

// After a write the system refused, nothing more reaches the file: not the bytes written
// after it, nor at closing, also where a hold kept bytes back across the flush before.
TEST(IoStatus, nothing_is_written_after_a_failed_write) {
    for (const bool hold : {false, true}) {
        SCOPED_TRACE(hold ? "with a hold" : "plain");
        TempDir dir;
        IoStatus io;
        auto file = std::make_unique<LineFile>(io);
        CreateForWriting(*file, "OUT.TXT");
        dos::ArmFault(dos::FileOp::Write, 2, dos::kDiskFull);
        std::string all;
        uint64_t held = UINT64_MAX;
        while (all.size() < 4 * LineFile::kBufferSize) {
            if (hold && held == UINT64_MAX && all.size() > LineFile::kBufferSize / 2) {
                held = FilePosition(*file);
                HoldFrom(*file, held);
            }
            const std::string line = std::to_string(all.size()) + std::string(90, '.');
            WriteLine(*file, ShortText(line.data(), line.size()));
            all += line + "\r\n";
        }
        CloseLineFile(*file);
        EXPECT_TRUE(dos::FaultFired());
        dos::DisarmFault();
        EXPECT_EQ(TakeIoStatus(io), dos::kDiskFull);
        const size_t first = hold ? size_t(held) : LineFile::kBufferSize;
        EXPECT_EQ(ReadBytes("OUT.TXT"), all.substr(0, first)) << "only the first write's bytes";
    }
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
