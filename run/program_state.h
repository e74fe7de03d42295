// The state of one conversion run, shared by all its sections.
//
// One plain record, passed by reference, so that a whole run can be driven from a test. It
// holds the four long-lived line files (256 KiB of buffers) and two line indexes; keep it off
// small stacks.
#pragma once

#include "platform/change_watch.h"
#include "platform/dos_files.h"
#include "scene/line_index.h"
#include "textkit/console.h"
#include "textkit/line_file.h"
#include "textkit/short_text.h"

#include <cstdint>

// A lookup in the material library: the name looked up and what it gave.
struct MaterialMemo {
    ShortText name;
    bool found = false;
    ShortText lines[6];
};

struct ProgramState {
    ProgramState(int consoleFd, ConsoleMode consoleMode) : console(io, consoleFd, consoleMode) {}

    IoStatus io;
    Console console;

    ShortText baseName;       // the source's name without extension, upper case
    ShortText homeDir;        // where MATERIAL.DEF lives: "" or ending in a backslash
    bool listPresent = false; // BASENAME.LST existed before phase 1

    LineFile sceneIn{io};      // phase 1: the scene; phase 2: the work file
    LineFile sceneOut{io};     // the world
    LineFile listIn{io};       // the object list, reopened for every mesh
    LineFile workFile{io};     // phase 1: the work file of the material splices, made at the first
    bool workFileKept = false; // it holds the new part of a world a failure left half replaced

    // The world's lines by the text after their first "{ #", for the material splice.
    LineIndex worldLines;
    uint64_t worldNoted = 0; // the world's lines from here on are not in worldLines yet
    // The object list's lines by object, valid while the list's stamp is listStamp.
    LineIndex listLines;
    bool listIndexed = false;
    dos::FileStamp listStamp;
    // Lookups in the material library, valid while the library's stamp is libraryStamp.
    static constexpr int kMostMemos = 16;
    MaterialMemo materialMemos[kMostMemos];
    int materialMemoCount = 0;
    dos::FileStamp libraryStamp;
    bool libraryLooked = false;  // what the last look found stands while no change is reported:
    bool libraryStamped = false; // libraryStamp, or (false) that there was no library
    // While neither changes, their stamps stand without another look at them.
    static constexpr int kWatchedList = 0, kWatchedLibrary = 1;
    dos::ChangeWatch changes;

    ShortText currentLine; // the line last read in phase 1, upper-cased
    ShortText objectName;  // the named object being read, upper case
    ShortText worldMaterial;
    int32_t vertexCount = 0;
    int32_t faceCount = 0;
};

// Shown in the banner and written into the world's header.
extern const char* const kDistributionAddress;
