// Puts a found material into its object's block, which is being written.
#pragma once

#include "scene/mesh_job.h"
#include "scene/scene_state.h"

// Puts the eight-line material block of job.materialLines right after the block's header, in
// place of the block's second line when that holds a material (job.secondHoldsMaterial), else
// after it. The second line is still held in p.sceneOut's memory (MeshWriter holds it until the
// material is known), so nothing of the world written before the block is touched. Does nothing
// while a failure is pending.
void MaterialSplice(SceneState& p, const MeshJob& job);
