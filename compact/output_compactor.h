// Phase 2: the world rewritten with its point and index runs joined into long lines.
#pragma once

#include "textkit/console.h"
#include "textkit/line_file.h"

// Rewrites BASENAME.WRL through the work file, joining the element lines of each point block
// and index block into lines of at most 240 bytes. A block begins and ends only at the whole
// lines phase 1 writes for it, "  Separator { Coordinate3 {" to "  } # end of Coordinate3" and
// "  IndexedFaceSet { coordIndex [" to "   } # end of IndexedFaceSet": the same words in a name,
// a material or a link are copied as they stand. The world keeps its name throughout: the work
// file is one more name of it, and the compacted world takes the name in one step once it is
// stored whole (PutInPlace). Answers false, after saying "Disk access error on phase 2.", when
// the world could not be set up for the rewrite (a work file there already, no memory); a later
// failure stays pending in io. Whatever fails or stops the run, the world's name holds phase 1's
// world or the compacted one.
bool OutputCompactor(IoStatus& io, Console& console, const ShortText& baseName);
