#include "platform/turns.h"

#include "platform/interrupts.h"

#include <cstdio>
#include <io.h>
#include <string>
#include <windows.h>

// A turn is a named mutex of the session: the system gives it up when its process ends,
// however it ends (a waiter then gets it as abandoned, which is a turn too).
namespace {

// Waits for the mutex, polling so that an interrupt ends the wait. False when interrupted.
bool Lock(HANDLE mutex, Turn turn, bool* announced, void (*waiting)(void*, Turn), void* context) {
    for (;;) {
        if (InterruptSignal()) return false;
        const DWORD got = WaitForSingleObject(mutex, *announced ? 20 : 0);
        if (got == WAIT_OBJECT_0 || got == WAIT_ABANDONED) return true;
        if (got != WAIT_TIMEOUT) return true; // no turns here: go on
        if (!*announced) {
            *announced = true;
            waiting(context, turn);
        }
    }
}

// The mutex for a key; "" names none.
HANDLE MutexFor(const std::wstring& key) {
    // Mutex names take no backslash: the key is hashed into the name.
    unsigned long long hash = 1469598103934665603ULL;
    for (wchar_t c : key) hash = (hash ^ unsigned(c)) * 1099511628211ULL;
    wchar_t name[64];
    swprintf(name, 64, L"Local\\korvexa-turn-%016llx", hash);
    return CreateMutexW(nullptr, FALSE, name);
}

} // namespace

bool TakeTurns(Turns& turns, dos::Name scene, void (*waiting)(void*, Turn), void* context) {
    bool announced = false;
    // The current directory, spelled in full and in one case: the work file's folder.
    wchar_t folder[MAX_PATH];
    const DWORD n = GetFullPathNameW(L".", MAX_PATH, folder, nullptr);
    if (n > 0 && n < MAX_PATH) {
        CharUpperBuffW(folder, n);
        const HANDLE mutex = MutexFor(std::wstring(L"folder:") + folder);
        turns.folderFd = mutex ? int(intptr_t(mutex)) : -1; // handles fit in 32 bits
        if (mutex && !Lock(mutex, Turn::Folder, &announced, waiting, context)) return false;
    }
    // The scene by its volume and its index: one file whatever its name.
    int fd;
    if (dos::OpenToLock(scene, &fd) != 0) return true;
    BY_HANDLE_FILE_INFORMATION info;
    const bool known = GetFileInformationByHandle(HANDLE(_get_osfhandle(fd)), &info);
    _close(fd);
    if (!known) return true;
    wchar_t key[64];
    swprintf(key, 64, L"scene:%08lx:%08lx%08lx", info.dwVolumeSerialNumber, info.nFileIndexHigh,
             info.nFileIndexLow);
    const HANDLE mutex = MutexFor(key);
    turns.sceneFd = mutex ? int(intptr_t(mutex)) : -1;
    return !mutex || Lock(mutex, Turn::Scene, &announced, waiting, context);
}

void EndTurns(Turns& turns) {
    for (int* fd : {&turns.sceneFd, &turns.folderFd}) {
        if (*fd >= 0) {
            ReleaseMutex(HANDLE(intptr_t(*fd))); // refused where the turn was not taken
            CloseHandle(HANDLE(intptr_t(*fd)));
        }
        *fd = -1;
    }
}
