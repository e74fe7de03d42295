// Puts a found material into an object block that is already written.
#pragma once

#include "run/program_state.h"
#include "scene/mesh_job.h"

// Gives the world written so far the eight-line material block of job.materialLines right after
// its first line whose upper-cased text after the first "{ #" is p.objectName, in place of the
// world material line that follows it (a line holding "MATERIAL {"). Leaves p.sceneOut open at
// the world's end.
//
// Only the world from that line on is read and written again. Mostly that part is still held
// back in the world's buffer and is rewritten there. Where little of the world lies before it
// and the world is in the current directory, the world is renamed to the work file and copied
// back whole under its name, the block put in.
// Otherwise the new part is put together in the work file and then replaces the world's old
// part; that work file is made, new, at the splice that first needs one and kept until
// EndMaterialSplices. A work file that is already there makes the splice fail. The world's
// lines are noted in p.worldLines as they are read, so each line is searched once, whatever the
// number of splices. On any failure the world written so far stays whole under its name, as it
// was or, once the new part is in, as it is after the splice, and the failure stays pending;
// only when the system fails the replacing itself halfway does the work file keep the world's
// new part from that line on, and only when it fails the erasing of a whole copy's work file
// does that keep the world as it was before the splice.
void MaterialSplice(ProgramState& p, const MeshJob& job);

// Closes and erases the work file of the splices, if one was made, once the world is closed;
// a work file holding the new part of a half-replaced world stays. Performed whatever the
// status.
void EndMaterialSplices(ProgramState& p);
