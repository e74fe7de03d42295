// Whether files may have changed since they were last looked at, told by the system's reports
// of changes as they happen: one system call answers for every watched file, where looking at
// each file again would take a call per file, and a dearer one; none at all while no report came,
// where the system signals each one (SIGIO, counted by a handler put in at the first watch
// unless the program has its own or blocks the signal).
//
// A watch sees changes to the file's bytes and attributes, and changes to the entries of every
// directory its name is looked up in (a file put under the name, taken away or renamed, a
// directory on the way renamed), made by any program. Files are watched only on the local file
// systems, where every change goes through this system; not elsewhere (network and user-space
// file systems), nor through a symbolic link, nor when the system refuses a watch: such a file
// counts as changed at every question. Not seen: writes through a shared mapping of the file,
// and a file system mounted over a directory on the way. Ending a watch waits for the system to
// let go of it: about a tenth of a millisecond for a program's first, milliseconds for later ones.
#pragma once

#include "textkit/short_text.h"

namespace dos {

struct ChangeWatch {
    static constexpr int kFiles = 2;
    static constexpr int kMostWatches = 16; // per file: the directories on its path, then itself

    ChangeWatch() = default;
    ~ChangeWatch();
    ChangeWatch(const ChangeWatch&) = delete;
    ChangeWatch& operator=(const ChangeWatch&) = delete;

    int fd = -1;              // the system's reports, from the first WatchFile on
    bool signalled = false;   // each report queued on fd is signalled
    unsigned signalsSeen = 0; // the count of signals when the reports were last taken
    struct Watched {
        bool watching = false;
        bool changed = true;
        bool never = false; // no watch this run: its first directory is not local, or no instance
        int count = 0;
        int ids[kMostWatches];
    } files[kFiles];
};

// Watches the file that name matches (as the file services match names) as number file, from
// now on: Changed answers false for it until a change is reported. The file may be missing (then
// one put under the name is a change), not a directory on its way. To be called before the file
// is looked at, so that no change after the look can go unreported.
void WatchFile(ChangeWatch& watch, int file, const ShortText& name);

// Whether file may have changed since WatchFile; true for a file that is not watched.
bool Changed(ChangeWatch& watch, int file);

} // namespace dos
