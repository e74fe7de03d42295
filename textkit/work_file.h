// The work file through which the world is rewritten under its own name.
//
// Phase 2, and a material splice that cannot rewrite the world in its buffer, rename the world
// to the work file, copy it back under the world's name and erase the work file. Between the
// rename and the erase the work file may hold the only complete copy of the world, so a rewrite
// that fails on the way ends with PutWorldBack.
#pragma once

#include "textkit/line_file.h"

// "TEMP.$$$", in the current directory.
extern const ShortText kWorkFile;

// What follows the world's name in the name phase 1 writes the new world under, until it is
// complete: one no user would choose, and no world's (a "*.WRL" never matches it).
extern const ShortText kNewWorldSuffix;

// After a failed rewrite: erases the incomplete new world when one was created, then gives the
// work file the world's name back. Where either step fails the complete world stays in the work
// file. The caller's failure stays pending.
void PutWorldBack(IoStatus& io, const ShortText& worldName, bool newWorldCreated);
