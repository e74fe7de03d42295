// Lines written to the world in phase 1, with the keys a material splice looks for noted.
#pragma once

#include "scene/scene_state.h"

// The key of a world line that a material splice looks for: the upper-cased text after its
// first "{ #", "" for a line without it.
ShortText WorldKeyOf(const ShortText& line);

// Notes the key of a world line, the upper-cased text after its first "{ #" ("" for a line
// without it), and answers whether no line noted before had that key.
bool NoteWorldLine(SceneState& p, const ShortText& line);

// Notes the line and writes it to the world.
void PutWorldLine(SceneState& p, const ShortText& line);
