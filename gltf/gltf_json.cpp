/*
 * Builds a glTF 2.0 document in a tinygltf::Model and writes it as GLB or as JSON. The public Put
 * functions append to the model, and all but PutNode answer an index that later calls hand back:
 * accessors go into primitives, textures into materials, and meshes, cameras and lights into
 * nodes. Binary data goes into buffer 0, one buffer view per piece. Floats take two steps,
 * FloatRoom and then PutFloats on the same view. Writing comes last, since both write functions
 * finish the model through MakeDocument, which may remove an empty buffer.
 */
#include "gltf/gltf_json.h"

// tinygltf and nlohmann-json report failures by their answers here, never by exceptions, and
// the images are the writer's own business (image_files.cpp).
#define TINYGLTF_IMPLEMENTATION
#define TINYGLTF_NOEXCEPTION
#define JSON_NOEXCEPTION
#define TINYGLTF_NO_STB_IMAGE
#define TINYGLTF_NO_STB_IMAGE_WRITE
#define TINYGLTF_NO_EXTERNAL_IMAGE
#include <tiny_gltf.h>

#include <algorithm>
#include <cstring>
#include <sstream>

namespace {

enum : int { kArrayBuffer = 34962, kElementArrayBuffer = 34963 };

// Code page 437's characters 0x80 to 0xFF: the DOS one 3D Studio wrote its names in.
const uint16_t kCodePage437[128] = {
    0xc7,   0xfc,   0xe9,   0xe2,   0xe4,   0xe0,   0xe5,   0xe7,   0xea,   0xeb,   0xe8,   0xef,
    0xee,   0xec,   0xc4,   0xc5,   0xc9,   0xe6,   0xc6,   0xf4,   0xf6,   0xf2,   0xfb,   0xf9,
    0xff,   0xd6,   0xdc,   0xa2,   0xa3,   0xa5,   0x20a7, 0x192,  0xe1,   0xed,   0xf3,   0xfa,
    0xf1,   0xd1,   0xaa,   0xba,   0xbf,   0x2310, 0xac,   0xbd,   0xbc,   0xa1,   0xab,   0xbb,
    0x2591, 0x2592, 0x2593, 0x2502, 0x2524, 0x2561, 0x2562, 0x2556, 0x2555, 0x2563, 0x2551, 0x2557,
    0x255d, 0x255c, 0x255b, 0x2510, 0x2514, 0x2534, 0x252c, 0x251c, 0x2500, 0x253c, 0x255e, 0x255f,
    0x255a, 0x2554, 0x2569, 0x2566, 0x2560, 0x2550, 0x256c, 0x2567, 0x2568, 0x2564, 0x2565, 0x2559,
    0x2558, 0x2552, 0x2553, 0x256b, 0x256a, 0x2518, 0x250c, 0x2588, 0x2584, 0x258c, 0x2590, 0x2580,
    0x3b1,  0xdf,   0x393,  0x3c0,  0x3a3,  0x3c3,  0xb5,   0x3c4,  0x3a6,  0x398,  0x3a9,  0x3b4,
    0x221e, 0x3c6,  0x3b5,  0x2229, 0x2261, 0xb1,   0x2265, 0x2264, 0x2320, 0x2321, 0xf7,   0x2248,
    0xb0,   0x2219, 0xb7,   0x221a, 0x207f, 0xb2,   0x25a0, 0xa0,
};

// Whether the bytes are well-formed UTF-8: no overlong form, no surrogate, nothing past
// U+10FFFF.
bool IsUtf8(const std::string& text) {
    for (size_t i = 0; i < text.size();) {
        const unsigned char c = static_cast<unsigned char>(text[i]);
        // The lead byte gives the number of bytes to follow. 0x80 to 0xBF cannot lead, 0xC0 and
        // 0xC1 would start overlong forms, and from 0xF5 on the code would pass U+10FFFF: these
        // answer -1.
        const int more = c < 0x80                ? 0
                         : c >= 0xC2 && c < 0xE0 ? 1
                         : c >= 0xE0 && c < 0xF0 ? 2
                         : c >= 0xF0 && c < 0xF5 ? 3
                                                 : -1;
        // A sequence must end inside the text: a lone 0xC3 fails because 0 + 1 >= 1, while 0xC3
        // 0xA9 passes. The added 1 keeps a single-byte character from failing here.
        if (more < 0 || i + size_t(more) >= text.size() + (more == 0 ? 1 : 0)) return false;
        // The mask keeps the lead byte's share of the code: 0x1F, 0x0F or 0x07 for one, two or
        // three bytes to follow.
        uint32_t code = more == 0 ? c : c & (0x3F >> more);
        for (int k = 1; k <= more; k++) {
            const unsigned char next = static_cast<unsigned char>(text[i + size_t(k)]);
            if ((next & 0xC0) != 0x80) return false;
            code = code << 6 | (next & 0x3F);
        }
        if ((more == 2 && (code < 0x800 || (code >= 0xD800 && code < 0xE000))) ||
            (more == 3 && (code < 0x10000 || code > 0x10FFFF)))
            return false;
        i += size_t(more) + 1;
    }
    return true;
}

// A name of the scene as JSON takes it: as it is when it is UTF-8, else read as code page 437.
std::string Utf8(const std::string& text) {
    // The name is judged as a whole: one bad byte sends every byte through the code page, and a
    // code page 437 name whose bytes happen to form UTF-8 is kept as it is.
    if (IsUtf8(text)) return text;
    std::string out;
    for (const char byte : text) {
        const unsigned char c = static_cast<unsigned char>(byte);
        // Byte 0x82 is entry 2, 0xE9, and is written as 0xC3 0xA9. The table's largest entry is
        // 0x25A0, so three bytes are enough for each character.
        const uint32_t code = c < 0x80 ? c : kCodePage437[c - 0x80];
        if (code < 0x80) {
            out += char(code);
        } else if (code < 0x800) {
            out += char(0xC0 | code >> 6);
            out += char(0x80 | (code & 0x3F));
        } else {
            out += char(0xE0 | code >> 12);
            out += char(0x80 | (code >> 6 & 0x3F));
            out += char(0x80 | (code & 0x3F));
        }
    }
    return out;
}

// Room for count bytes at the end of the buffer, from a place of four, as a buffer view of its
// own; where it lies in the buffer.
size_t PutRoom(tinygltf::Model& m, size_t count, int target) {
    std::vector<unsigned char>& data = m.buffers[0].data;
    tinygltf::BufferView view;
    view.buffer = 0;
    // Rounds up to a multiple of four: 5 becomes 8 and 8 stays 8. glTF needs that alignment for
    // floats and 32-bit indices.
    view.byteOffset = (data.size() + 3) & ~size_t(3);
    view.byteLength = count;
    view.target = target;
    // Growing fills the gap and the new room with zeros and may move the buffer, so the answer is
    // an offset, and a pointer from an earlier FloatRoom no longer holds.
    data.resize(view.byteOffset + count);
    m.bufferViews.push_back(view);
    return view.byteOffset;
}

// The bytes at the end of the buffer, from a place of four: their buffer view.
int PutBytes(tinygltf::Model& m, const void* bytes, size_t count, int target) {
    const size_t at = PutRoom(m, count, target);
    if (count > 0) std::memcpy(m.buffers[0].data.data() + at, bytes, count);
    return int(m.bufferViews.size() - 1);
}

// The document's last touches: its scene of every node, its generator, its ambient colour.
void Finish(GltfModel& g) {
    tinygltf::Model& m = *g.model;
    m.asset.version = "2.0";
    m.asset.generator = g.generator;
    m.scenes.assign(1, tinygltf::Scene());
    for (size_t i = 0; i < m.nodes.size(); i++) m.scenes[0].nodes.push_back(int(i));
    m.defaultScene = 0;
    if (!g.ambient.empty()) {
        tinygltf::Value::Array colour;
        for (double c : g.ambient) colour.push_back(tinygltf::Value(c));
        tinygltf::Value::Object extras;
        extras["ambientColor"] = tinygltf::Value(colour);
        m.scenes[0].extras = tinygltf::Value(extras);
    }
    if (m.buffers[0].data.empty()) { // no buffer at all: glTF has no empty one
        m.buffers.clear();
    }
}

} // namespace

GltfModel::GltfModel() : model(new tinygltf::Model) { model->buffers.resize(1); }
GltfModel::~GltfModel() = default;

// values counts floats, not vectors: ten points need 30. The caller fills the room and calls
// PutFloats before putting anything else, because the next growth can move the bytes and PutFloats
// takes the last view.
float* FloatRoom(GltfModel& g, size_t values) {
    tinygltf::Model& m = *g.model;
    const size_t at = PutRoom(m, values * sizeof(float), kArrayBuffer);
    return reinterpret_cast<float*>(m.buffers[0].data.data() + at);
}

// Makes an accessor over the last buffer view and derives the count from its length: 36 bytes are
// 9 floats, which at width 3 make 3 elements. width must be 2 or 3, as anything but 2 is typed
// VEC3.
int PutFloats(GltfModel& g, int width) {
    tinygltf::Model& m = *g.model;
    const tinygltf::BufferView& view = m.bufferViews.back();
    const float* const values =
        reinterpret_cast<const float*>(m.buffers[0].data.data() + view.byteOffset);
    const size_t count = view.byteLength / sizeof(float);
    tinygltf::Accessor a;
    a.bufferView = int(m.bufferViews.size() - 1);
    a.componentType = TINYGLTF_COMPONENT_TYPE_FLOAT;
    a.count = count / size_t(width);
    a.type = width == 2 ? TINYGLTF_TYPE_VEC2 : TINYGLTF_TYPE_VEC3;
    a.minValues.assign(size_t(width), 0);
    a.maxValues.assign(size_t(width), 0);
    // Bounds for each component, stepping by width: (1,5,2) and (4,0,2) give a minimum of (1,0,2)
    // and a maximum of (4,5,2). glTF requires them for positions. An empty view keeps the zeros.
    for (size_t k = 0; k < size_t(width); k++) {
        if (count <= k) break;
        float low = values[k], high = values[k];
        for (size_t i = k + size_t(width); i < count; i += size_t(width)) {
            low = std::min(low, values[i]);
            high = std::max(high, values[i]);
        }
        a.minValues[k] = low, a.maxValues[k] = high;
    }
    m.accessors.push_back(a);
    return int(m.accessors.size() - 1);
}

int PutIndices(GltfModel& g, const std::vector<uint32_t>& indices, size_t vertices) {
    tinygltf::Model& m = *g.model;
    tinygltf::Accessor a;
    // Narrowed or copied straight into the buffer.
    if (vertices < 65535) {
        // With fewer than 65,535 vertices the largest index is at most 65,533, which fits 16 bits
        // and stays clear of 65,535, a value glTF forbids in 16-bit indices. This relies on each
        // index being below vertices.
        const size_t at = PutRoom(m, indices.size() * sizeof(uint16_t), kElementArrayBuffer);
        uint16_t* const narrow = reinterpret_cast<uint16_t*>(m.buffers[0].data.data() + at);
        for (size_t i = 0; i < indices.size(); i++) narrow[i] = uint16_t(indices[i]);
        a.componentType = TINYGLTF_COMPONENT_TYPE_UNSIGNED_SHORT;
    } else {
        PutBytes(m, indices.data(), indices.size() * sizeof(uint32_t), kElementArrayBuffer);
        a.componentType = TINYGLTF_COMPONENT_TYPE_UNSIGNED_INT;
    }
    a.bufferView = int(m.bufferViews.size() - 1);
    a.count = indices.size();
    a.type = TINYGLTF_TYPE_SCALAR;
    // indices must not be empty, since both iterators are dereferenced.
    const auto range = std::minmax_element(indices.begin(), indices.end());
    a.minValues = {double(*range.first)};
    a.maxValues = {double(*range.second)};
    m.accessors.push_back(a);
    return int(m.accessors.size() - 1);
}

int PutMesh(GltfModel& g, const GltfMesh& mesh) {
    tinygltf::Model& m = *g.model;
    tinygltf::Mesh out;
    out.name = Utf8(mesh.name);
    for (const GltfPrimitive& p : mesh.primitives) {
        tinygltf::Primitive primitive;
        primitive.attributes["POSITION"] = p.positions;
        primitive.attributes["NORMAL"] = p.normals;
        // Positions and normals are written unconditionally and need real accessor indices; a
        // negative uvs means no texture coordinates.
        if (p.uvs >= 0) primitive.attributes["TEXCOORD_0"] = p.uvs;
        primitive.indices = p.indices;
        primitive.material = p.material;
        primitive.mode = TINYGLTF_MODE_TRIANGLES;
        out.primitives.push_back(primitive);
    }
    m.meshes.push_back(out);
    return int(m.meshes.size() - 1);
}

// The texture is an index from PutEmbeddedImage or PutImageUri, so images are put before the
// materials that use them; -1 is tinygltf's value for none. Without blend the material stays
// opaque and the base colour's alpha has no effect.
int PutMaterial(GltfModel& g, const GltfMaterial& material) {
    tinygltf::Material out;
    out.name = Utf8(material.name);
    out.pbrMetallicRoughness.baseColorFactor = material.base;
    out.pbrMetallicRoughness.metallicFactor = 0;
    out.pbrMetallicRoughness.roughnessFactor = material.roughness;
    out.pbrMetallicRoughness.baseColorTexture.index = material.texture;
    out.emissiveFactor = material.emissive;
    if (material.blend) out.alphaMode = "BLEND";
    g.model->materials.push_back(out);
    return int(g.model->materials.size() - 1);
}

namespace {

// Images are not compared: the same one put twice is stored twice. The answer is the texture's
// index, not the image's, as materials refer to textures.
int PutTexture(tinygltf::Model& m, const tinygltf::Image& image) {
    m.images.push_back(image);
    tinygltf::Texture texture;
    texture.source = int(m.images.size() - 1);
    m.textures.push_back(texture);
    return int(m.textures.size() - 1);
}

} // namespace

int PutEmbeddedImage(GltfModel& g, const std::string& mimeType,
                     const std::vector<unsigned char>& bytes) {
    tinygltf::Image image;
    image.mimeType = mimeType;
    image.bufferView = PutBytes(*g.model, bytes.data(), bytes.size(), 0);
    g.model->bufferViews.back().target = 0; // an image's view serves no vertex or index
    return PutTexture(*g.model, image);
}

int PutImageUri(GltfModel& g, const std::string& uri) {
    tinygltf::Image image;
    image.uri = Utf8(uri);
    return PutTexture(*g.model, image);
}

int PutCamera(GltfModel& g, const GltfCamera& camera) {
    tinygltf::Camera out;
    out.name = Utf8(camera.name);
    out.type = "perspective";
    out.perspective.yfov = camera.yfov;
    out.perspective.znear = camera.znear;
    out.perspective.zfar = camera.zfar;
    g.model->cameras.push_back(out);
    return int(g.model->cameras.size() - 1);
}

int PutLight(GltfModel& g, const GltfLight& light) {
    tinygltf::Light out;
    out.name = Utf8(light.name);
    out.color = light.colour;
    out.intensity = light.intensity;
    out.type = light.spot ? "spot" : "point";
    // The cone angles matter for a spot alone; glTF takes them in radians, the inner one smaller
    // than the outer.
    out.spot.innerConeAngle = light.innerCone;
    out.spot.outerConeAngle = light.outerCone;
    g.model->lights.push_back(out);
    return int(g.model->lights.size() - 1);
}

void PutNode(GltfModel& g, const GltfNode& node) {
    tinygltf::Node out;
    out.name = Utf8(node.name);
    out.mesh = node.mesh;
    out.camera = node.camera;
    out.translation = node.translation;
    out.rotation = node.rotation;
    // The node names its light by index through the extension; a negative index means no light.
    if (node.light >= 0) {
        tinygltf::Value::Object light;
        light["light"] = tinygltf::Value(node.light);
        out.extensions["KHR_lights_punctual"] = tinygltf::Value(light);
    }
    if (!node.url.empty()) {
        tinygltf::Value::Object extras;
        extras["url"] = tinygltf::Value(Utf8(node.url));
        out.extras = tinygltf::Value(extras);
    }
    g.model->nodes.push_back(out);
}

const std::vector<unsigned char>& BufferBytes(const GltfModel& g) {
    // Finish may have dropped the buffer, and the reference returned must outlive the call, hence
    // a static.
    static const std::vector<unsigned char> kNone;
    return g.model->buffers.empty() ? kNone : g.model->buffers[0].data;
}

// The document as JSON without the buffer's bytes (tinygltf would copy them, or write them in
// base64), then told their length and, for a .gltf, their file.
static bool MakeDocument(GltfModel& g, const std::string* binUri, nlohmann::json& document) {
    Finish(g);
    tinygltf::Model& m = *g.model;
    std::vector<unsigned char> data;
    // Swapping sets the bytes aside without copying, so tinygltf serialises an empty buffer. They
    // go back before made is tested, so the model has them after a failure as well.
    if (!m.buffers.empty()) data.swap(m.buffers[0].data);
    std::ostringstream stream;
    tinygltf::TinyGLTF writer;
    const bool made = writer.WriteGltfSceneToStream(&m, stream, false, false);
    if (!m.buffers.empty()) data.swap(m.buffers[0].data);
    if (!made) return false;
    document = nlohmann::json::parse(stream.str(), nullptr, false);
    if (document.is_discarded()) return false;
    if (!m.buffers.empty()) {
        nlohmann::json& buffer = document["buffers"][0];
        // tinygltf saw an empty buffer, so the length it wrote is replaced by the real one. In a
        // GLB the buffer must have no uri, which is how glTF points it at the binary chunk.
        buffer["byteLength"] = m.buffers[0].data.size();
        if (binUri)
            buffer["uri"] = *binUri;
        else
            buffer.erase("uri");
    }
    return true;
}

bool WriteGlb(GltfModel& g, std::ostream& out) {
    nlohmann::json document;
    if (!MakeDocument(g, nullptr, document)) return false;
    // tinygltf's own GLB writer, handed the buffer as it lies: its scene writer would copy it.
    return tinygltf::WriteBinaryGltfStream(out, document.dump(), BufferBytes(g)) && out.good();
}

bool WriteGltfJson(GltfModel& g, const std::string& binUri, std::string& json) {
    nlohmann::json document;
    // An empty binUri leaves the buffer without a uri and the JSON unindented. The bytes are not
    // written here: BufferBytes gives them.
    if (!MakeDocument(g, binUri.empty() ? nullptr : &binUri, document)) return false;
    json = binUri.empty() ? document.dump() : document.dump(2);
    return true;
}
