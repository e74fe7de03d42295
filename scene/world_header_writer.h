// The world's header, written at each ambient light line of the scene.
#pragma once

#include "scene/scene_state.h"

// The program's distribution address: shown in the banner and written into the world's header.
extern const char* const kDistributionAddress;

// Writes the 14 header lines to p.sceneOut and replaces p.worldMaterial with the material
// built from the colour values of the ambient light line in p.currentLine (upper case).
void WorldHeaderWriter(SceneState& p);

// The world material for an (upper-cased) ambient light line: its red, green and blue texts as
// ambient, diffuse and specular colour, cut to 255 bytes.
ShortText WorldMaterialOf(const ShortText& ambientLine);
