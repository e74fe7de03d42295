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

// Answers the first line of the list whose object value equals p.objectName, or nothing, as
// reading p.listIn from its first line would. The list may change between lookups: each one
// takes its stamp, and only a list whose stamp is unchanged since p.listLines was made from it
// is read from the line the index gives; any other is read from its start, and indexed anew
// once it is old enough that a later change must show in its stamp. p.listIn stays open for
// the scanner to close.
ObjectLinks LookUpObject(ProgramState& p);
