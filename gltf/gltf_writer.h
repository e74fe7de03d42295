// The whole scene as glTF 2.0: a node per object, camera and light, Y up, one scene unit one
// metre.
//
// Meshes get a primitive per material their faces use, normals from their smoothing groups and
// texture coordinates when mapped; materials come from the library as the world's do, textures
// and links from the object list. The JSON is made by tinygltf.
#pragma once

#include "model/scene_model.h"
#include "scene/scene_state.h"

#include <string>
#include <vector>

enum class GltfForm { Binary, Text };

// A file of the run's own, as its bytes, under its name in the scene's folder.
struct GltfFile {
    ShortText name;
    std::string bytes;
};

// Reads the scene from s.sceneIn (open, at its first line) and writes it in that form beside
// it: NAME.GLB with its textures inside, or NAME.GLTF with NAME.BIN and the images it turned
// into PNG (those already PNG or JPEG are named as they lie). Each mesh is converted as soon as
// it is read and let go. Each file is written under a name of its own and put in place once
// complete, never onto a file the run reads. Materials are looked up in the library and
// objects in the object list through s, which say so on the console as a world's run does;
// what the reader cannot use is in warnings, what the writing leaves out is warned of in
// s.notes. meshes: the meshes written, those with faces. False, with the status set, when
// reading or writing failed, memory ran out or an interrupt came.
bool WriteGltf(SceneState& s, GltfForm form, std::vector<ModelWarning>& warnings, int32_t& meshes);
