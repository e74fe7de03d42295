// Turns between runs that would share the work file (one current directory) or one world (its
// folder and its name), by advisory locks of the system: the system drops them when a process
// ends, however it ends, so no lock outlives its run.
//
// Every run takes its turns in one fixed order, the current directory's first and the world's
// second, and waits for the second only while holding the first: a run that holds a world's
// turn never waits for a folder's, so no two runs can each hold what the other waits for.
#pragma once

#include "platform/dos_files.h"

#include <string>

// What holds each turn: a descriptor of the locked file, or the host's handle of it; -1 for none.
struct Turns {
    int folderFd = -1;                 // the current directory's turn
    int worldFd = -1;                  // the world's turn
    std::string folderLock, worldLock; // the lock files that hold them, where files do
    bool untaken = false; // the file systems refused every lock: a turn could not be taken
};

// Takes the current directory's turn and then the world's, waiting while another run holds
// either; waiting is called once, before the first wait, telling whose turn it waits for.
// False when an interrupt ends the wait. Where every lock is refused the run goes on without
// that turn, and untaken says so.
enum class Turn { Folder, World };
bool TakeTurns(Turns& turns, dos::Name world, void (*waiting)(void* context, Turn turn),
               void* context);

// Gives both turns back.
void EndTurns(Turns& turns);
