// Test seam of the file services: count the operations of a run, and make the Nth one fail.
//
// Each file service of dos_files.h that touches a file passes through InjectedFault first, in
// dos_files.cpp, the same for every host. The seam lies in the one program the tests and the
// user run alike: until a test arms, disarms or watches, it is one test of a flag per operation
// (per open, per 256 KiB read), and nothing is counted. An armed
// fault fires once, at the Nth operation of the chosen kind (or of any kind), which then fails
// with the chosen code and the reason a real failure of it leaves, without touching the file
// system, except that a failing close still releases its descriptor.
#pragma once

#include "platform/dos_files.h"

#include <cstdint>

namespace dos {

// Sync stores a file's bytes on the disk, SyncFolder the folder that holds a name; Link gives a
// file one more name.
enum class FileOp {
    Open,
    Create,
    Read,
    Write,
    Close,
    Rename,
    Replace,
    Erase,
    Sync,
    SyncFolder,
    Link,
    Any
};

// Starts a new trial: counters to 0, the fault set. nth counts from 1.
void ArmFault(FileOp kind, long nth, uint16_t code);

// Starts a new trial with counters at 0 and no fault.
void DisarmFault();

// Operations of that kind since the last ArmFault or DisarmFault.
long FileOpCount(FileOp kind);

// Whether the armed fault has fired.
bool FaultFired();

// Sees each operation before it runs: its kind and, for the operations that name a file, the
// name (a rename's old name), else a name of no bytes. It must not use the file services itself.
using FileOpWatcher = void (*)(FileOp kind, Name name);

// Shows every operation from now on to the watcher; nullptr stops it. Arming and disarming
// leave the watcher as it is.
void WatchFileOps(FileOpWatcher watcher);

// Called by each file service: once a test has started the seam, counts the operation and
// answers the armed code when this is the one to fail; else 0.
uint16_t InjectedFault(FileOp kind, Name name);

} // namespace dos
