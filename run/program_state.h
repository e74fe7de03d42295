// The state of one conversion run: the status and console both phases report to, and phase 1's
// own part. One plain record, passed by reference, so that a whole run can be driven from a
// test; it holds line files, so keep it off small stacks.
#pragma once

#include "scene/scene_state.h"
#include "textkit/console.h"
#include "textkit/line_file.h"
#include "textkit/notes.h"

struct ProgramState {
    ProgramState(int consoleFd, ConsoleMode consoleMode, int errorFd = -1)
        : console(io, consoleFd, consoleMode), notes(errorFd), scene(io, console, notes) {}

    IoStatus io;
    Console console;
    Notes notes; // for standard error, after the console
    SceneState scene;
    bool titlePending = true;   // the title picture opens the run once it will convert
    bool textAbove = false;     // earlier runs of the call wrote: the picture leaves their text
    bool severalScenes = false; // the call converts more than one: its warnings name their scene
};
