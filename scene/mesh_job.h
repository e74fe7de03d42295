// The working record of one object block, alive for one MeshWriter call.
#pragma once

#include "textkit/short_text.h"

#include <cstdint>

// What the object list gives one object; the texts are in upper case and meaningful only with
// their flag set.
struct ObjectLinks {
    bool hasAnchor = false;
    ShortText anchorUrl;
    bool hasTexture = false;
    ShortText textureName;
};

struct MeshJob {
    ObjectLinks links;
    int32_t entryCount = 0;        // vertex or face lines taken so far in the current list
    bool materialLookedUp = false; // the face list's first material line has been met
    bool materialFound = false;    // the material library held the object's material
    ShortText materialLines[6];    // the body of that library entry
    ShortText zStop;               // "U" once a MAPPED line was met: Z stops before U:
    bool overrunTold = false;      // a list read on into another object's lines, and was told of

    // Where the block's header line and its second line (the world material line) lie in the
    // world, as the writer wrote them: the header from headerAt, the second line from secondAt
    // (where the header ends) to secondEnd. The material goes there.
    uint64_t headerAt = 0, secondAt = 0, secondEnd = 0;
    bool secondHoldsMaterial = false; // it holds "MATERIAL {" (upper-cased), and gives way
    bool settled = false; // whether a material replaces the second line is known and done
    bool spilled = false; // the block outgrew what may be held and went on in the work file
};
