// One triangle mesh of the scene as one object block of the world.
#pragma once

#include "scene/scene_state.h"

// Reads the mesh's vertex and face lines from p.sceneIn and writes its block to p.sceneOut as
// it reads: nothing of the mesh is held. Expects p.currentLine to hold the upper-cased kind
// line with the counts and p.objectName to be set. Shows one status line, has the face list's
// first material looked up and, when the library holds it, spliced into the block.
void MeshWriter(SceneState& p, bool hasAnchor, ShortText anchorUrl, bool hasTexture,
                ShortText textureName);
