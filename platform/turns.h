// Turns between runs that would share the work file (one current directory) or the world (one
// scene), by advisory locks of the system: the system drops them when a process ends, however
// it ends, so no lock outlives its run. Taken in one order, the folder's first, so that no two
// runs can each hold what the other waits for.
#pragma once

#include "platform/dos_files.h"

// What holds each turn: a descriptor of the locked file, or the host's handle of it; -1 for none.
struct Turns {
    int folderFd = -1; // the current directory's turn
    int sceneFd = -1;  // the scene's turn
};

// Takes the current directory's turn and then the scene's, waiting while another run holds
// either; waiting is called once, before the first wait, telling whose turn it waits for.
// False when an interrupt ends the wait. A file system that refuses locks gives the turn.
enum class Turn { Folder, Scene };
bool TakeTurns(Turns& turns, dos::Name scene, void (*waiting)(void* context, Turn turn),
               void* context);

// Gives both turns back.
void EndTurns(Turns& turns);
