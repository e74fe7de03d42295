// The object list BASENAME.LST: a web link and a texture for single objects.
//
// One line per object, keys anywhere and in any case: OBJ="name" URL="link" TEXTURE="file".
#pragma once

#include "scene/mesh_job.h"
#include "scene/scene_state.h"

// Answers the first line of the list whose object value equals p.objectName, or nothing, as
// reading the list from its first line would. The list is read whole at the first lookup of the
// run and answers every later one from memory: a list edited during the run is not seen. A list
// that cannot be opened or read sets the status, as does an interrupt while it is indexed.
ObjectLinks LookUpObject(SceneState& p);

// Warns of each line of a list that was read and gave no object its links: one without an
// OBJ="..." field, or one naming an object the scene has no mesh of (at most ten lines, then a
// count of the rest).
void WarnOfUnusedListLines(SceneState& p);
