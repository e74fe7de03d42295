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

// The full path of a name in one case, or "" when it has none.
std::wstring FullPathOf(const wchar_t* name) {
    wchar_t full[MAX_PATH];
    const DWORD n = GetFullPathNameW(name, MAX_PATH, full, nullptr);
    if (n == 0 || n >= MAX_PATH) return std::wstring();
    CharUpperBuffW(full, n);
    return std::wstring(full, n);
}

// Takes the turn of the key; a session that refuses the mutex leaves it untaken.
bool TakeOn(const std::wstring& key, int* handle, bool* untaken, Turn turn, bool* announced,
            void (*waiting)(void*, Turn), void* context) {
    const HANDLE mutex = MutexFor(key);
    if (!mutex) {
        *untaken = true;
        return true;
    }
    *handle = int(intptr_t(mutex)); // handles fit in 32 bits
    return Lock(mutex, turn, announced, waiting, context);
}

} // namespace

bool TakeTurns(Turns& turns, dos::Name world, void (*waiting)(void*, Turn), void* context) {
    bool announced = false;
    // The current directory, spelled in full and in one case: the work file's folder.
    const std::wstring folder = FullPathOf(L".");
    if (!folder.empty() && !TakeOn(L"folder:" + folder, &turns.folderFd, &turns.untaken,
                                   Turn::Folder, &announced, waiting, context))
        return false;
    // The world by its full name in one case, as names are matched here.
    const int n = MultiByteToWideChar(CP_UTF8, 0, world.bytes, int(world.length), nullptr, 0);
    if (n <= 0) return true;
    std::wstring name(size_t(n), L'\0');
    MultiByteToWideChar(CP_UTF8, 0, world.bytes, int(world.length), &name[0], n);
    const std::wstring full = FullPathOf(name.c_str());
    return full.empty() || TakeOn(L"world:" + full, &turns.worldFd, &turns.untaken, Turn::World,
                                  &announced, waiting, context);
}

void EndTurns(Turns& turns) {
    for (int* fd : {&turns.worldFd, &turns.folderFd}) {
        if (*fd >= 0) {
            ReleaseMutex(HANDLE(intptr_t(*fd))); // refused where the turn was not taken
            CloseHandle(HANDLE(intptr_t(*fd)));
        }
        *fd = -1;
    }
}
