// Puts a found material into an object block that is already written.
#pragma once

#include "run/program_state.h"
#include "scene/mesh_job.h"

// Rewrites the world written so far through the work file, with the eight-line material block
// of job.materialLines right after the first header line whose text after "{ #" is
// p.objectName, in place of the world material line that follows it. Leaves p.sceneOut open at
// the world's end. On any failure the world written so far stays complete, under its name or
// else in the work file, and the failure stays pending.
void MaterialSplice(ProgramState& p, const MeshJob& job);

// The copy itself: from the work file to out, with the block spliced in.
void SpliceCopy(LineFile& work, LineFile& out, const ShortText& objectName, const MeshJob& job);
