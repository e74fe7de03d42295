// One named object of the scene: its name, its kind, and for a triangle mesh its block.
#pragma once

#include "scene/scene_state.h"

// Takes p.objectName from the named-object line in p.currentLine, reads on to the object's
// kind line and converts a triangle mesh; cameras and direct lights give nothing. An object
// whose kind line never comes (end of the scene, or a pending failure) is dropped.
void NamedObjectReader(SceneState& p);
