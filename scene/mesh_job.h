// The working record of one object block, alive for one MeshWriter call.
#pragma once

#include "textkit/short_text.h"
#include "textkit/text_ops.h"

#include <cstdint>

struct MeshJob {
    bool hasAnchor = false;
    ShortText anchorUrl;
    bool hasTexture = false;
    ShortText textureName;
    int32_t entryCount = 0;        // vertex or face lines taken so far in the current list
    bool materialLookedUp = false; // the face list's first material line has been met
    bool materialFound = false;    // the material library held the object's material
    ShortText materialLines[6];    // the body of that library entry
    int zStop = kNoStop;           // 'U' once a MAPPED line was met: Z stops before U:
};
