// Test seam of the file services: count the operations of a run, and make the Nth one fail.
//
// Every procedure of dos_files.h passes through InjectedFault first. Only test builds
// (KORVEXA_FAULT_SEAM) count and arm; in the shipped program it is an empty inline. An armed
// fault fires once, at the Nth operation of the chosen kind (or of any kind), which then fails
// with the chosen code without touching the file system, except that a failing close still
// releases its descriptor.
#pragma once

#include "platform/dos_files.h"

#include <cstdint>

namespace dos {

enum class FileOp { Open, Create, Read, Write, Close, Rename, Replace, Erase, Any };

#if defined(KORVEXA_FAULT_SEAM)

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

// Called by each file service: counts the operation and answers the armed code when this is
// the one to fail, else 0.
uint16_t InjectedFault(FileOp kind, Name name);

#else

inline uint16_t InjectedFault(FileOp, Name) { return 0; }

#endif

} // namespace dos
