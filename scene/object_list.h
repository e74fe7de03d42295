// The object list BASENAME.LST: a web link and a texture for single objects.
//
// One line per object, keys anywhere and in any case: OBJ="name" URL="link" TEXTURE="file".
#pragma once

#include "scene/mesh_job.h"
#include "scene/scene_state.h"

// Answers the first line of the list whose object value equals p.objectName, or nothing, as
// reading the list from its first line would. The list is read whole into p.list and read
// again only when a look at it says it changed, or when it was too new at its last reading for
// its stamp to tell (dos::StampSettled). A list that is gone or cannot be read sets the status.
ObjectLinks LookUpObject(SceneState& p);
