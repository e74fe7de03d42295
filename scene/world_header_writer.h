// The world's header, written once as the world's first lines, and the world material that each
// ambient light line of the scene gives the objects after it.
#pragma once

#include "scene/scene_state.h"

// The program's distribution address: shown in the banner and written into the world's header.
extern const char* const kDistributionAddress;

// Replaces p.worldMaterial with the material built from the colour values of the ambient light
// line in p.currentLine (upper case), and opens the world with its header if nothing opened it.
void WorldHeaderWriter(SceneState& p);

// Writes the 14 header lines to p.sceneOut when it holds nothing yet: the header opens every
// world, before its first object block or its end marker, whatever comes first.
void OpenWorld(SceneState& p);

// The world material for an (upper-cased) ambient light line: its red, green and blue texts as
// ambient, diffuse and specular colour, cut to 255 bytes.
ShortText WorldMaterialOf(const ShortText& ambientLine);
