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

// A file that the writing makes, under its name in the scene's folder.
struct GltfFile {
    ShortText name;
    std::string bytes;
};

// What a form of the scene is written as: for Binary the GLB alone; for Text the .GLTF, its
// .BIN and the texture images turned into PNG (those already PNG or JPEG are named as they lie).
struct GltfFiles {
    std::vector<GltfFile> files;
};

// Makes the files of the scene in that form. Materials are looked up in the library and objects
// in the object list through s (which say so on the console as a world's run does); what cannot
// be used is warned of in s.notes. False, with the status set, when memory ran out.
bool MakeGltf(SceneState& s, const SceneModel& model, GltfForm form, GltfFiles& out);
