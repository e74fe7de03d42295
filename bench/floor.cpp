// The floor a conversion is measured against: the file operations of one conversion with no work
// on the bytes. In the current folder it reads the scene in 256 KiB pieces while writing
// PHASE1 bytes to SCENE.WRL (emptying the one there), renames that to TEMP.$$$, reads it back
// while writing PHASE2 bytes to a new SCENE.WRL, and erases TEMP.$$$: what the program's two
// phases do to the file system, with the bytes it writes counted but not made.
//
// usage: floor SCENE.ASC PHASE1 PHASE2
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <fcntl.h>
#include <unistd.h>
#include <vector>

namespace {

constexpr size_t kPiece = 256 * 1024;

// Reads in from its start, writing total bytes to out spread over the reads (and the rest
// after them); false on any failure.
bool Pass(int in, int out, uint64_t total, std::vector<char>& buffer) {
    uint64_t written = 0;
    for (;;) {
        const ssize_t got = read(in, buffer.data(), kPiece);
        if (got < 0) return false;
        if (got == 0) break;
        const uint64_t want = total - written < uint64_t(got) ? total - written : uint64_t(got);
        if (want && write(out, buffer.data(), want) != ssize_t(want)) return false;
        written += want;
    }
    while (written < total) {
        const uint64_t want = total - written < kPiece ? total - written : kPiece;
        if (write(out, buffer.data(), want) != ssize_t(want)) return false;
        written += want;
    }
    return close(in) == 0 && close(out) == 0;
}

} // namespace

int main(int argc, char** argv) {
    if (argc != 4) {
        std::fprintf(stderr, "usage: floor SCENE.ASC PHASE1 PHASE2\n");
        return 2;
    }
    std::vector<char> buffer(kPiece, 'x');
    const uint64_t phase1 = std::strtoull(argv[2], nullptr, 10);
    const uint64_t phase2 = std::strtoull(argv[3], nullptr, 10);
    int in = open(argv[1], O_RDONLY);
    int out = open("SCENE.WRL", O_WRONLY | O_CREAT | O_TRUNC, 0644);
    if (in < 0 || out < 0 || !Pass(in, out, phase1, buffer)) return 1;
    if (rename("SCENE.WRL", "TEMP.$$$") != 0) return 1;
    in = open("TEMP.$$$", O_RDONLY);
    out = open("SCENE.WRL", O_WRONLY | O_CREAT | O_EXCL, 0644);
    if (in < 0 || out < 0 || !Pass(in, out, phase2, buffer)) return 1;
    return unlink("TEMP.$$$") == 0 ? 0 : 1;
}
