// The object list BASENAME.LST: a web link and a texture for single objects.
//
// One line per object, keys anywhere and in any case: OBJ="name" URL="link" TEXTURE="file".
#pragma once

#include "run/program_state.h"

// What the list gives one object; the texts are in upper case and meaningful only with their
// flag set.
struct ObjectLinks {
    bool hasAnchor = false;
    ShortText anchorUrl;
    bool hasTexture = false;
    ShortText textureName;
};

// Reads p.listIn from its first line (reopening it; it stays open for the scanner to close)
// and answers the first line whose object value equals p.objectName, or nothing.
ObjectLinks LookUpObject(ProgramState& p);
