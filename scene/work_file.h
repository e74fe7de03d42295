// The work file through which the world is rewritten under its own name.
//
// Phase 2, and a material splice that copies the world whole, rename the world to the work file,
// copy it back under the world's name and erase the work file. Between the rename and the erase
// the work file may hold the only complete copy of the world, so a rewrite that fails on the way
// ends with PutWorldBack. The other material splices of phase 1 that go through the system
// create the work file, which must be new, for the parts of the world they rewrite, and erase
// it when phase 1 ends or a whole copy needs the name.
#pragma once

#include "textkit/line_file.h"
#include "textkit/short_text.h"

// "TEMP.$$$", in the current directory.
extern const ShortText kWorkFile;

// After a failed rewrite: erases the incomplete new world when one was created, then gives the
// work file the world's name back. Where either step fails the complete world stays in the work
// file. The caller's failure stays pending.
void PutWorldBack(IoStatus& io, const ShortText& worldName, bool newWorldCreated);
