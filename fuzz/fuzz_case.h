// One whole conversion of a fuzzing input, in a fresh folder, checked for what every run keeps.
//
// The input is a scene, then optionally kListMark and an object list and kLibraryMark and a
// material library, in either order; the first of each mark counts. The run converts "ship" with
// the library's folder as its home directory and a plain console, so the title picture never
// shows. Shared by the fuzz target and by the test that replays its findings.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>

extern const char kListMark[];    // "@@LST@@"
extern const char kLibraryMark[]; // "@@DEF@@"

// Runs the case in a folder of its own under $TMPDIR (or /tmp) and answers "" when every check
// held, else what broke: the verdict is "Converting succeed." (nothing can fail in a folder of
// our own); the scene, list and library are unchanged; the folder holds only them and the world;
// the world ends with its end marker, holds no 0x1A and no CR without LF; and phase 2 changed
// only line ends. Then converts the same scene with --glb: the run succeeds and the GLB is whole,
// its JSON readable, every index within its primitive's vertices. Leaves the current directory
// as it found it.
std::string RunFuzzCase(const uint8_t* data, size_t size);
