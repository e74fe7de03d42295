// The glTF document in the making, held by tinygltf: what the writer puts into it and how it
// comes out as GLB or as JSON with its buffer. Every index answered is one into the document.
#pragma once

#include <cstdint>
#include <iosfwd>
#include <memory>
#include <string>
#include <vector>

namespace tinygltf {
class Model;
}

// A primitive's attributes and indices as accessors of the document, -1 for none.
struct GltfPrimitive {
    int positions = -1, normals = -1, uvs = -1, indices = -1;
    int material = -1;
};

struct GltfMesh {
    std::string name;
    std::vector<GltfPrimitive> primitives;
};

struct GltfMaterial {
    std::string name;
    std::vector<double> base{1, 1, 1, 1}, emissive{0, 0, 0};
    double roughness = 0.8;
    bool blend = false;
    int texture = -1;
};

struct GltfCamera {
    std::string name;
    double yfov = 0.8, znear = 0.01, zfar = 1000;
};

struct GltfLight {
    std::string name;
    std::vector<double> colour{1, 1, 1};
    double intensity = 1;
    bool spot = false;
    double innerCone = 0, outerCone = 0.785398;
};

struct GltfNode {
    std::string name;
    int mesh = -1, camera = -1, light = -1;
    std::vector<double> translation, rotation; // empty: none
    std::string url;                           // the object's link, empty for none
};

struct GltfModel {
    GltfModel();
    ~GltfModel();
    std::string generator;
    std::vector<double> ambient; // the scene's ambient colour, empty when it has none
    std::unique_ptr<tinygltf::Model> model;
};

// A vertex attribute is written straight into the document's buffer, with no array of its own:
// FloatRoom gives room for its values at the buffer's end, which the writer fills before it asks
// for more, and PutFloats makes the accessor of what it holds, width values a vertex.
float* FloatRoom(GltfModel& m, size_t values);
int PutFloats(GltfModel& m, int width);
// The indices into vertices, as 16 bits where every one fits below the restart value, else 32.
int PutIndices(GltfModel& m, const std::vector<uint32_t>& indices, size_t vertices);
int PutMesh(GltfModel& m, const GltfMesh& mesh);
int PutMaterial(GltfModel& m, const GltfMaterial& material);
// A texture of an image held in the document's buffer (GLB), or named by a relative URI.
int PutEmbeddedImage(GltfModel& m, const std::string& mimeType,
                     const std::vector<unsigned char>& bytes);
int PutImageUri(GltfModel& m, const std::string& uri);
int PutCamera(GltfModel& m, const GltfCamera& camera);
int PutLight(GltfModel& m, const GltfLight& light);
// The node, in the scene's one root list.
void PutNode(GltfModel& m, const GltfNode& node);

// The bytes of the document's one buffer, as the accessors and images lie in it.
const std::vector<unsigned char>& BufferBytes(const GltfModel& m);

// The document as JSON, its buffer named binUri and as long as BufferBytes; false where it could
// not be made.
bool WriteGltfJson(GltfModel& m, const std::string& binUri, std::string& json);

// The document as a GLB, its buffer inside, written by tinygltf to out; false where it could not
// be made.
bool WriteGlb(GltfModel& m, std::ostream& out);
