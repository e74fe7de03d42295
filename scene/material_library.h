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
// library from its first line would. The library is read whole at the first lookup of the run
// and answers every later one from memory: a library edited during the run is not seen. A
// library that is missing where KORVEXA points, cannot be read, or whose name would not fit, is
// no library, with a warning. Does nothing while a failure is pending; an interrupt during a
// lookup sets the status.
void MaterialLibrary(SceneState& p, MeshJob& job);

// Whether a lookup may find a material: the library as the first lookup read it, or before that,
// whether its file is there (it is not read yet). False while a failure is pending.
bool LibraryPresent(SceneState& p);

// Warns when the world material is black or nearly so (every part of the ambient light colour
// below 0.05) while some objects got no library material: they look black in a viewer.
void WarnOfBlackObjects(SceneState& p);
