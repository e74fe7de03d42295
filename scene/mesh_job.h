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
    uint64_t blockStart = 0;       // the world offset of the block's first line
    bool ownHeaderFirst = false;   // no earlier world line has the key of the block's header
};
