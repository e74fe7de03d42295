// Phase 2: the world rewritten with its point and index runs joined into long lines.
#pragma once

#include "textkit/console.h"
#include "textkit/line_file.h"

// Rewrites BASENAME.WRL through the work file, joining the element lines of each point block
// and index block into lines of at most 240 bytes. A block begins and ends only at the whole
// lines phase 1 writes for it, "  Separator { Coordinate3 {" to "  } # end of Coordinate3" and
// "  IndexedFaceSet { coordIndex [" to "   } # end of IndexedFaceSet": the same words in a name,
// a material or a link are copied as they stand. Answers false, after saying
// "Disk access error on phase 2.", when the world could not be set up for the rewrite; a later
// failure stays pending in io. Whatever fails, a complete world stays under the world's name
// or, where that is impossible, in the work file.
bool OutputCompactor(IoStatus& io, Console& console, const ShortText& baseName);
