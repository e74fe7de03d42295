// The whole scene as numbers: meshes with their texture coordinates, materials and smoothing
// groups, cameras, lights and the ambient colour, read in one pass for the glTF writer.
//
// The reader takes the line forms of 3D Studio's ASCII export wherever they stand in a line and
// in any case; page footers, blank lines and lines it does not know are passed over. What it
// cannot use it leaves out with a warning that names the line: it never guesses a mesh.
#pragma once

#include "textkit/line_file.h"

#include <cstdint>
#include <string>
#include <vector>

struct Vec3 {
    double x = 0, y = 0, z = 0;
};

struct ModelFace {
    uint32_t a = 0, b = 0, c = 0;
    uint8_t edges = 0;     // bit 0 AB, bit 1 BC, bit 2 CA: the edge is drawn
    int32_t material = -1; // into SceneModel::materials, -1 when the face names none
    uint32_t groups = 0;   // smoothing groups 1 to 32 as bits 0 to 31; 0: the face is flat
};

struct ModelMesh {
    std::string name; // as the scene spells it
    std::vector<Vec3> positions;
    std::vector<double> uvs; // U V of each vertex when mapped, else empty
    std::vector<ModelFace> faces;
};

struct ModelCamera {
    std::string name;
    Vec3 position, target;
    double bank = 0;  // degrees
    double lens = 50; // millimetres
    bool hasRange = false;
    double nearPlane = 0, farPlane = 0;
};

struct ModelLight {
    std::string name;
    Vec3 position;
    Vec3 colour{1, 1, 1};
    bool spot = false; // a spotlight: target, hotspot and falloff are its
    Vec3 target;
    double hotspot = 0, falloff = 0; // the cones' full angles, degrees
    bool off = false;
};

struct SceneModel {
    bool hasAmbient = false;
    Vec3 ambient;
    std::vector<ModelMesh> meshes;
    std::vector<ModelCamera> cameras;
    std::vector<ModelLight> lights;
    std::vector<std::string> materials; // the names the faces use, in the order met
};

// A line of the scene that the reader could not use, and what it did about it.
struct ModelWarning {
    uint32_t line; // from 1
    std::string text;
};

// What is done with each mesh once it is read whole; the reader then gives its memory back and
// model.meshes does not keep it. So a scene of any size is held a mesh at a time.
struct MeshSink {
    void (*take)(void* context, const ModelMesh& mesh) = nullptr;
    void* context = nullptr;
};

// Reads the scene through in (open for reading, at its first line) into model, each mesh into
// model.meshes, or to the sink when it has one. A failure of the file is left in the status;
// what the reader passed over is in warnings.
void ReadSceneModel(LineFile& in, SceneModel& model, std::vector<ModelWarning>& warnings,
                    MeshSink sink = MeshSink());

// The number that begins text (after spaces): a sign, digits with or without a point, with or
// without digits before it, an exponent. Answers whether one was there; end is set past it.
bool ReadNumber(const char* text, const char* stop, double& value, const char** end);
