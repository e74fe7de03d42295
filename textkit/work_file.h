// The work file, and the name the new world is written under until it is complete.
//
// Phase 2 gives the world one more name, the work file, reads it and writes the compacted world
// under a name of its own, which takes the world's name in one step once complete; a block that
// outgrows what phase 1 holds in memory goes on in the work file until its material is known.
// So the world's name holds a whole world at every moment. A work file that is there already
// stops the run, unless it is provably one a stopped run left: one more name of the world, or
// a file that begins with kWorkFileMark.
#pragma once

#include "textkit/line_file.h"
#include "textkit/notes.h"

// "TEMP.$$$", in the current directory.
extern const ShortText kWorkFile;

// What follows the world's name in the name a new world is written under, until it is
// complete: one no user would choose, and no world's (a "*.WRL" never matches it).
extern const ShortText kNewWorldSuffix;

// The first line of a work file that is no name of the world: the run that makes one writes it
// first, and a reader of the work file passes it.
extern const ShortText kWorkFileMark;

// Erases the work file when a stopped run left it (one more name of world, or marked), with a
// note; anything else under its name stays, for the run to meet as the design has it. Touches
// no status.
void ClearLeftWorkFile(Notes& notes, const ShortText& world);

// Gives the world the work file's name too, never replacing: a work file there stops it. Where
// the file system has no hard links, the work file is a new file holding only the mark.
void LinkWorkFile(IoStatus& io, const ShortText& world);
