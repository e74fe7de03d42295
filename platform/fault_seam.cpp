#include "platform/fault_seam.h"

#include <cerrno>

namespace dos {
namespace {

constexpr int kKinds = int(FileOp::Any) + 1;

struct Seam {
    long counts[kKinds] = {};
    FileOp kind = FileOp::Any;
    long nth = 0; // 0: unarmed
    uint16_t code = 0;
    bool fired = false;
};

// The seam is the tests' own view of every run in the process: one of it, like the file system.
Seam seam;
FileOpWatcher watcher = nullptr;
bool started = false; // never in the shipped program's own runs

} // namespace

void ArmFault(FileOp kind, long nth, uint16_t code) {
    started = true;
    seam = Seam{};
    seam.kind = kind;
    seam.nth = nth;
    seam.code = code;
}

void DisarmFault() {
    started = true;
    seam = Seam{};
}

long FileOpCount(FileOp kind) { return seam.counts[int(kind)]; }

bool FaultFired() { return seam.fired; }

void WatchFileOps(FileOpWatcher newWatcher) {
    started = true;
    watcher = newWatcher;
}

uint16_t InjectedFault(FileOp kind, Name name) {
    if (!started) return 0;
    if (watcher) watcher(kind, name);
    const long n = ++seam.counts[int(kind)];
    const long any = ++seam.counts[int(FileOp::Any)];
    if (seam.nth == 0 || seam.fired) return 0;
    if (seam.kind != FileOp::Any && seam.kind != kind) return 0;
    if ((seam.kind == FileOp::Any ? any : n) != seam.nth) return 0;
    seam.fired = true;
    errno = ErrnoOfCode(seam.code); // the reason a real failure of that code would leave
    return seam.code;
}

} // namespace dos
