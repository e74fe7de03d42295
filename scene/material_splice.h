// Puts a found material into an object block that is already written.
#pragma once

#include "scene/mesh_job.h"
#include "scene/scene_state.h"

// Gives the world written so far the eight-line material block of job.materialLines right after
// its first line whose upper-cased text after the first "{ #" is p.objectName, in place of the
// world material line that follows it (a line holding "MATERIAL {"). Leaves p.sceneOut open at
// the world's end.
//
// Mostly that first line is the block's own header and the block is still in the world's
// buffer: the material goes in there. Otherwise the world is renamed to the work file and copied
// back under its name with the material put in; a work file already there makes the splice
// fail with the world as it was. On any failure a complete world stays under its name, or where
// the system refuses that, in the work file, and the failure stays pending.
void MaterialSplice(SceneState& p, const MeshJob& job);
