// The reader ahead of a read file and the writer behind a written one (read_ahead.h,
// write_behind.h): the bytes and their order as the plain reads and writes give them, failures
// with their reasons where those headers say, and no thread where none may be.
#ifndef _WIN32 // the threads are the POSIX hosts'

#include "platform/dos_files.h"
#include "platform/fault_seam.h"
#include "platform/read_ahead.h"
#include "platform/write_behind.h"
#include "run/conversion_run.h"
#include "tests/caught_interrupts.h"
#include "tests/support.h"
#include "textkit/line_file.h"

#include <gtest/gtest.h>

#include <fcntl.h>
#include <unistd.h>

#include <cerrno>
#include <csignal>
#include <memory>
#include <random>
#include <string>
#include <utility>

namespace {

constexpr size_t kGap = 256, kPiece = 64 * 1024;

// The pieces of a file of random bytes, each taken with a random count of the last bytes of
// the piece before in front of it, make the file; past its end the pieces are empty.
TEST(ReadAhead, pieces_come_in_order_with_the_bytes_kept_before_them) {
    dos::faultSeamOn = false;
    TempDir dir;
    std::mt19937 random(7);
    std::string bytes(10 * kPiece + 123, '\0');
    for (char& c : bytes) c = char(random());
    WriteBytes("IN.BIN", bytes);
    const int fd = open("IN.BIN", O_RDONLY);
    ASSERT_GE(fd, 0);
    dos::ReadAhead* ahead = dos::StartReadAhead(fd, kPiece, kGap, 0x1A);
    ASSERT_NE(ahead, nullptr);
    std::string read, kept;
    for (int pieces = 0;; pieces++) {
        ASSERT_LT(pieces, 20);
        unsigned char* start = nullptr;
        size_t got = 99, found = 99;
        ASSERT_EQ(dos::TakePiece(*ahead, reinterpret_cast<const unsigned char*>(kept.data()),
                                 kept.size(), &start, &got, &found),
                  0);
        ASSERT_EQ(std::string(reinterpret_cast<char*>(start), kept.size()), kept);
        if (got == 0) break;
        const std::string piece(reinterpret_cast<char*>(start) + kept.size(), got);
        ASSERT_EQ(found, std::min(piece.find('\x1a'), got)) << "the first end mark";
        read += piece;
        kept = piece.substr(got - std::min<size_t>(got, random() % kGap));
    }
    EXPECT_EQ(read, bytes);
    unsigned char* start = nullptr;
    size_t got = 99, found = 99;
    EXPECT_EQ(dos::TakePiece(*ahead, nullptr, 0, &start, &got, &found), 0);
    EXPECT_EQ(got, 0u) << "after the end, the end";
    dos::EndReadAhead(ahead);
    EXPECT_EQ(ahead, nullptr);
    close(fd);
}

// Takes the first piece of fd through a reader, which must fail with code (any for 0) and the
// reason error.
void ExpectFirstPieceFails(int fd, uint16_t code, int error) {
    dos::ReadAhead* ahead = dos::StartReadAhead(fd, kPiece, kGap, 0x1A);
    ASSERT_NE(ahead, nullptr);
    unsigned char* start = nullptr;
    size_t got = 99, found = 99;
    errno = 0;
    const uint16_t taken = dos::TakePiece(*ahead, nullptr, 0, &start, &got, &found);
    EXPECT_TRUE(code ? taken == code : taken != 0) << taken;
    EXPECT_EQ(errno, error);
    EXPECT_EQ(got, 0u);
    dos::EndReadAhead(ahead);
}

// A read that fails behind the program comes with its reason when its piece is taken. Reading
// this process's memory where nothing is mapped fails so.
TEST(ReadAhead, a_failure_comes_with_its_piece) {
    dos::faultSeamOn = false;
    const int fd = open("/proc/self/mem", O_RDONLY);
    char probe;
    if (fd < 0 || pread(fd, &probe, 1, 0) >= 0 || errno != EIO) {
        if (fd >= 0) close(fd);
        GTEST_SKIP() << "no failing read here: /proc/self/mem at 0 gives no EIO";
    }
    ASSERT_EQ(lseek(fd, 0, SEEK_SET), 0);
    ExpectFirstPieceFails(fd, 0, EIO);
    close(fd);
}

// A file read through its reader ends at its first 0x1A as it does without: here one in the
// fourth MiB, in the middle of a line.
TEST(ReadAhead, a_file_ends_at_its_end_mark) {
    dos::faultSeamOn = false;
    TempDir dir;
    std::string bytes;
    int lines = 0;
    while (bytes.size() < (3u << 20) + 1000) bytes += "line " + std::to_string(lines++) + "\r\n";
    bytes += "cut here\x1a, not read\r\nnor this\r\n";
    WriteBytes("IN.TXT", bytes);
    IoStatus io;
    auto file = std::make_unique<LineFile>(io);
    OpenForReading(*file, "IN.TXT");
    int read = 0;
    ShortText line;
    while (!AtEndOfFile(*file)) {
        line = ReadLine(*file);
        read++;
    }
    EXPECT_NE(file->ahead, nullptr);
    EXPECT_EQ(read, lines + 1);
    EXPECT_EQ(std::string(line.data, line.len), "cut here");
    CloseLineFile(*file);
    EXPECT_EQ(io.code, 0);
}

using ReadAheadInterrupts = CaughtInterrupts;

// Once an interrupt came, taking a piece fails as ReadFile does, whatever was read ahead.
TEST_F(ReadAheadInterrupts, taking_a_piece_ends_at_an_interrupt) {
    dos::faultSeamOn = false;
    TempDir dir;
    WriteBytes("IN.BIN", std::string(4 * kPiece, 'x'));
    const int fd = open("IN.BIN", O_RDONLY);
    ASSERT_GE(fd, 0);
    raise(SIGTERM);
    ExpectFirstPieceFails(fd, dos::kInterrupted, EINTR);
    close(fd);
}

// No reader for what is not a regular file (a pipe's read may wait for ever, where an interrupt
// must end it), nor while the test seam is on.
TEST(ReadAhead, none_for_a_pipe_nor_under_the_seam) {
    dos::faultSeamOn = false;
    int ends[2];
    ASSERT_EQ(pipe(ends), 0);
    EXPECT_EQ(dos::StartReadAhead(ends[0], kPiece, kGap, 0x1A), nullptr);
    close(ends[0]);
    close(ends[1]);
    TempDir dir;
    WriteBytes("IN.BIN", "x");
    const int fd = open("IN.BIN", O_RDONLY);
    dos::DisarmFault();
    EXPECT_EQ(dos::StartReadAhead(fd, kPiece, kGap, 0x1A), nullptr);
    dos::faultSeamOn = false;
    close(fd);
}

// A failure of the system behind the program comes at a later handing over (by the time the
// writer's few buffers are all handed over, the first has failed), or at the end, once, with its
// reason; the bytes handed over before reach the file in order.
TEST(WriteBehind, a_failure_comes_at_a_later_write_or_at_the_end) {
    dos::faultSeamOn = false;
    const std::string bytes(1 << 20, 'x');
    for (bool more : {false, true}) {
        SCOPED_TRACE(more ? "at a later write" : "at the end");
        const int fd = open("/dev/full", O_WRONLY);
        ASSERT_GE(fd, 0);
        dos::WriteBehind* behind = nullptr;
        EXPECT_EQ(dos::WriteLater(behind, fd, bytes.data(), bytes.size()), 0) << "handed over";
        ASSERT_NE(behind, nullptr);
        errno = 0;
        if (more) {
            uint16_t code = 0;
            for (int i = 0; i < 8 && code == 0; i++)
                code = dos::WriteLater(behind, fd, bytes.data(), bytes.size());
            EXPECT_EQ(code, dos::kDiskFull);
            EXPECT_EQ(errno, ENOSPC);
            EXPECT_EQ(dos::FinishWrites(behind), 0) << "answered once";
        } else {
            EXPECT_EQ(dos::FinishWrites(behind), dos::kDiskFull);
            EXPECT_EQ(errno, ENOSPC);
        }
        EXPECT_EQ(behind, nullptr);
        close(fd);
    }
    TempDir dir;
    const int fd = open("OUT.TXT", O_WRONLY | O_CREAT, 0644);
    ASSERT_GE(fd, 0);
    dos::WriteBehind* behind = nullptr;
    std::string all;
    for (int i = 0; i < 64; i++) {
        const std::string piece(size_t(1000 + 37 * i), char('a' + i % 26));
        ASSERT_EQ(dos::WriteLater(behind, fd, piece.data(), piece.size()), 0);
        all += piece;
    }
    EXPECT_EQ(dos::FinishWrites(behind), 0);
    close(fd);
    EXPECT_EQ(ReadBytes("OUT.TXT"), all);
}
// A scene of a few MB that the reader and the writers serve: meshes of every size (blocks held
// and blocks going on in the work file), materials found and not, a list, a library.
void WriteBigScene() {
    std::mt19937 random(3);
    std::string scene = "Ambient light color: Red=0.3 Green=0.3 Blue=0.3\r\n\r\n", list;
    for (int m = 0; m < 40; m++) {
        const int points = m % 13 == 0 ? 26000 : m % 7 == 0 ? 9000 : int(random() % 2000) + 3;
        const int faces = points * 2;
        const std::string name = "Mesh" + std::to_string(m);
        scene += "Named object: \"" + name + "\"\r\nTri-mesh, Vertices: " + std::to_string(points) +
                 "     Faces: " + std::to_string(faces) + "\r\nVertex list:\r\n";
        for (int v = 0; v < points; v++)
            scene += "Vertex " + std::to_string(v) + ":  X:" + std::to_string(int(random() % 900)) +
                     ".25     Y:-" + std::to_string(int(random() % 900)) +
                     ".5     Z:" + std::to_string(int(random() % 900)) + ".125\r\n";
        scene += "Face list:\r\n";
        for (int f = 0; f < faces; f++) {
            scene += "Face " + std::to_string(f) +
                     ":    A:" + std::to_string(int(random()) % points) +
                     " B:" + std::to_string(int(random()) % points) +
                     " C:" + std::to_string(int(random()) % points) + " AB:1 BC:1 CA:1\r\n";
            if (f % 3 == 0)
                scene += m % 2 ? "Material:\"Red plastic\"\r\n" : "Material:\"Tin\"\r\n";
            scene += "Smoothing:  1\r\n";
        }
        if (m % 3 == 0) list += "obj=\"" + name + "\" url=\"https://example.org/" + name + "\"\r\n";
    }
    WriteBytes("SHIP.ASC", scene);
    WriteBytes("SHIP.LST", list);
    WriteBytes("MATERIAL.DEF", "MaterialName Red plastic\r\nambientColor 0.2 0 0\r\n"
                               "diffuseColor 0.8 0.05 0.05\r\nspecularColor 1 1 1\r\n"
                               "emissiveColor 0 0 0\r\nshininess 0.5\r\ntransparency 0\r\n");
}

// Whole runs through the reader and the writers give the console and the folder that plain
// reads and writes give (the test seam on, with no fault armed, makes them plain).
TEST(Overlap, whole_runs_leave_what_plain_reads_and_writes_leave) {
    TempDir dir;
    WriteBigScene();
    ASSERT_GT(ReadBytes("SHIP.ASC").size(), 4u << 20);
    std::pair<std::string, std::string> runs[2];
    for (int plain = 0; plain < 2; plain++) {
        if (plain)
            dos::DisarmFault();
        else
            dos::faultSeamOn = false;
        runs[plain].first = RunConversion("ship", ".");
        runs[plain].second = ReadBytes("SHIP.WRL");
        EXPECT_EQ(ReadBytes("TEMP.$$$"), "") << "no work file left";
    }
    dos::faultSeamOn = false;
    EXPECT_NE(runs[0].first.find("Converting succeed."), std::string::npos) << runs[0].first;
    EXPECT_GT(runs[0].second.size(), 2u << 20);
    EXPECT_TRUE(runs[0].first == runs[1].first) << "the consoles differ";
    EXPECT_TRUE(runs[0].second == runs[1].second) << "the worlds differ";
}

} // namespace

#endif
