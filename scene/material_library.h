// The material library HOMEDIR\MATERIAL.DEF: ready-made material bodies under head lines.
//
// A head line holds "MATERIALNAME" and the material's name anywhere, in any case; the six lines
// after it are its body, taken as they stand.
#pragma once

#include "scene/mesh_job.h"
#include "scene/scene_state.h"

// Looks up the material named in double quotes in the material line p.currentLine. Without a
// library it does nothing at all; otherwise it says on the console whether it was found and
// fills job.materialFound and job.materialLines from the last matching entry, as a scan of the
// library from its first line would. The library is read whole into p.library and read again
// only when a look at it says it changed, or when it was too new at its last reading for its
// stamp to tell (dos::StampSettled). Does nothing while a failure is pending.
void MaterialLibrary(SceneState& p, MeshJob& job);
