#include "gltf/gltf_writer.h"

#include "gltf/gltf_json.h"
#include "gltf/image_files.h"
#include "platform/interrupts.h"
#include "scene/material_library.h"
#include "scene/mesh_job.h"
#include "scene/object_list.h"
#include "textkit/text_ops.h"
#include "textkit/work_file.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <initializer_list>
#include <map>
#include <ostream>
#include <streambuf>
#include <utility>

namespace {

constexpr double kPi = 3.14159265358979323846;

Vec3 operator-(const Vec3& a, const Vec3& b) { return {a.x - b.x, a.y - b.y, a.z - b.z}; }
Vec3 operator+(const Vec3& a, const Vec3& b) { return {a.x + b.x, a.y + b.y, a.z + b.z}; }
Vec3 operator*(const Vec3& a, double k) { return {a.x * k, a.y * k, a.z * k}; }
Vec3 Cross(const Vec3& a, const Vec3& b) {
    return {a.y * b.z - a.z * b.y, a.z * b.x - a.x * b.z, a.x * b.y - a.y * b.x};
}
double Length(const Vec3& a) { return std::sqrt(a.x * a.x + a.y * a.y + a.z * a.z); }
// Whether a has a direction, and the unit vector along it when it has.
bool Direction(const Vec3& a, Vec3& unit) {
    const double length = Length(a);
    if (!(length > 1e-300 && std::isfinite(length))) return false;
    unit = a * (1 / length);
    return true;
}
// The unit vector along a, or fallback where a has no direction.
Vec3 Unit(const Vec3& a, const Vec3& fallback) {
    Vec3 unit;
    return Direction(a, unit) ? unit : fallback;
}

// What a library entry gives a glTF material.
struct MaterialLook {
    bool found = false;
    // A name without an entry: neutral grey, linear, shown as the world's default grey of 0.8.
    double base[4] = {0.6, 0.6, 0.6, 1};
    double emissive[3] = {0, 0, 0};
    double roughness = 0.8;
};

// The numbers after the field's name in a body line of the library, when it is that field.
int FieldNumbers(const ShortText& line, const char* field, double* values, int most) {
    const ShortText upper = UpperText(line);
    const int at = FindText(UpperText(ShortText(field)), upper);
    if (at == 0) return 0;
    const char* p = line.data + at - 1 + std::strlen(field);
    const char* const stop = line.data + line.len;
    int count = 0;
    const char* end = nullptr;
    while (count < most && ReadNumber(p, stop, values[count], &end)) count++, p = end;
    return count;
}

// A point of the scene (Z up) in glTF's axes (Y up), as the world's header turns it.
Vec3 YUp(const Vec3& p) { return {p.x, p.z, -p.y}; }

double Clamped(double v) { return v < 0 ? 0 : v > 1 ? 1 : v; }

// A colour of the scene or the library, as a screen shows it (sRGB), in glTF's linear values:
// taken as it stands, every colour would show paler in today's tools than in the world.
double Linear(double screen) {
    const double c = Clamped(screen);
    return c <= 0.04045 ? c / 12.92 : std::pow((c + 0.055) / 1.055, 2.4);
}

MaterialLook LookOf(const ShortText* body) {
    MaterialLook look;
    look.found = true;
    for (int i = 0; i < 6; i++) {
        double v[3];
        if (FieldNumbers(body[i], "diffuseColor", v, 3) == 3)
            for (int k = 0; k < 3; k++) look.base[k] = Linear(v[k]);
        if (FieldNumbers(body[i], "emissiveColor", v, 3) == 3)
            for (int k = 0; k < 3; k++) look.emissive[k] = Linear(v[k]);
        if (FieldNumbers(body[i], "shininess", v, 1) == 1) look.roughness = 1 - Clamped(v[0]);
        if (FieldNumbers(body[i], "transparency", v, 1) == 1) look.base[3] = 1 - Clamped(v[0]);
    }
    return look;
}

// The building of one glTF model, with what is known of the scene's materials and images.
struct Building {
    Building(SceneState& state, const SceneModel& model, GltfForm f, GltfModel& o)
        : s(state), scene(model), form(f), out(o) {}
    SceneState& s;
    const SceneModel& scene; // as read so far: each mesh comes once its material names are in
    GltfForm form;
    GltfModel& out;
    int32_t meshes = 0;                                          // meshes with faces, written
    Vec3 low{1e300, 1e300, 1e300}, high{-1e300, -1e300, -1e300}; // the meshes' bounds
    std::vector<MaterialLook> looks; // per scene material, once looked up
    std::vector<uint8_t> lookedUp;
    std::map<std::pair<int, int>, int> materials; // (scene material, texture) to glTF's
    std::map<std::string, int> textures;          // image file name to glTF texture, or -1
    std::vector<GltfFile> converted;              // Text: the PNG files made of images
};

void Warn(Building& b, const std::string& text) { ::Warn(b.s.notes, text); }

const MaterialLook& LookUp(Building& b, int material) {
    if (b.looks.size() < b.scene.materials.size()) {
        b.looks.resize(b.scene.materials.size());
        b.lookedUp.resize(b.scene.materials.size());
    }
    if (!b.lookedUp[size_t(material)]) {
        b.lookedUp[size_t(material)] = 1;
        MeshJob job;
        // The library is asked as a face's material line would ask it.
        b.s.currentLine = UpperText(ShortText("MATERIAL:\"") +
                                    ShortText(b.scene.materials[size_t(material)].c_str()) + "\"");
        MaterialLibrary(b.s, job);
        if (job.materialFound) b.looks[size_t(material)] = LookOf(job.materialLines);
    }
    return b.looks[size_t(material)];
}

int MaterialFor(Building& b, int material, int texture) {
    const auto known = b.materials.find({material, texture});
    if (known != b.materials.end()) return known->second;
    GltfMaterial m;
    if (material >= 0) {
        const MaterialLook& look = LookUp(b, material);
        m.name = b.scene.materials[size_t(material)];
        m.base.assign(look.base, look.base + 4);
        m.emissive.assign(look.emissive, look.emissive + 3);
        m.roughness = look.roughness;
        m.blend = look.base[3] < 1;
        // A texture without a library entry shows as the image is, not greyed.
        if (!look.found && texture >= 0) m.base = {1, 1, 1, 1};
    } else {
        m.name = "textured";
        m.base = {1, 1, 1, 1};
    }
    m.texture = texture;
    const int index = PutMaterial(b.out, m);
    b.materials[{material, texture}] = index;
    return index;
}

// The folder part of the scene's name, as typed.
ShortText FolderOf(const ShortText& baseName) {
    int length = 0;
    for (int i = 1; i <= baseName.Length(); i++)
        if (baseName.At(i) == '/' || baseName.At(i) == '\\') length = i;
    return LeftText(baseName, length);
}

// The texture of an image file beside the scene, made once however many objects use it; -1,
// with a warning, where the image cannot be used.
int TextureFor(Building& b, const ShortText& file, const std::string& object) {
    const std::string key(file.data, file.len);
    const auto known = b.textures.find(key);
    if (known != b.textures.end()) return known->second;
    int index = -1;
    ImageData image;
    const ShortText path = FolderOf(b.s.baseName) + LowerText(file);
    const std::string why = ReadImage(path, image);
    if (!why.empty()) {
        Warn(b, "the texture " + Spelled(path) + " of " + object + " " + why + ": no texture");
    } else if (b.form == GltfForm::Binary) {
        index = PutEmbeddedImage(b.out, image.mimeType, image.bytes);
    } else {
        std::string uri = image.fileName;
        if (image.converted) {
            // Made beside the scene under a name of the scene's own, never over the image.
            const ShortText png =
                b.s.baseName + "-" + UpperText(ShortText(image.stem.c_str())) + ".PNG";
            uri = std::string(png.data + FolderOf(png).len, png.data + png.len);
            b.converted.push_back({png, std::string(image.bytes.begin(), image.bytes.end())});
        }
        index = PutImageUri(b.out, uri);
    }
    b.textures[key] = index;
    return index;
}

// The normals of a mesh's corners in glTF's axes, three a face, and the copy of its vertex each
// corner takes: the corners of a vertex share a copy where their normals are equal, so that a
// primitive splits its vertices by looking the copy up, with no search among its normals.
struct CornerNormals {
    std::vector<float> normals; // three a corner
    std::vector<uint32_t> copy; // a corner
};

// A corner's normal is the mean of the normals of the faces around its vertex that share a
// smoothing group with its face; a face of no group is flat. Each set of groups met at a vertex
// has its sum made once, and the sums are turned into unit vectors in one loop of their own, so
// that their square roots and divisions run side by side.
void MakeCornerNormals(const ModelMesh& mesh, CornerNormals& out) {
    const size_t faces = mesh.faces.size(), vertices = mesh.positions.size();
    std::vector<Vec3> faceNormals(faces);
    for (size_t f = 0; f < faces; f++) {
        const ModelFace& face = mesh.faces[f];
        const Vec3 a = YUp(mesh.positions[face.a]), bb = YUp(mesh.positions[face.b]),
                   c = YUp(mesh.positions[face.c]);
        faceNormals[f] = Unit(Cross(bb - a, c - a), Vec3{0, 1, 0});
    }
    // The corners at each vertex, in one list in the corners' order, with their faces' groups and
    // the groups each adds to the sums there: none for a corner whose face is at the vertex
    // already, by another corner.
    std::vector<uint32_t> start(vertices + 1, 0), around(3 * faces), groupsAt(3 * faces),
        adds(3 * faces);
    for (const ModelFace& face : mesh.faces)
        start[face.a + 1]++, start[face.b + 1]++, start[face.c + 1]++;
    for (size_t v = 0; v < vertices; v++) start[v + 1] += start[v];
    {
        std::vector<uint32_t> fill(start.begin(), start.end() - 1);
        for (size_t f = 0; f < faces; f++) {
            const ModelFace& face = mesh.faces[f];
            const bool again[] = {false, face.b == face.a, face.c == face.a || face.c == face.b};
            const uint32_t corners[] = {face.a, face.b, face.c};
            for (uint32_t k = 0; k < 3; k++) {
                const uint32_t i = fill[corners[k]]++;
                around[i] = uint32_t(3 * f + k);
                groupsAt[i] = face.groups;
                adds[i] = again[k] ? 0 : face.groups;
            }
        }
    }
    // The sets of groups met at each vertex with their sums, and each corner's set (kNone: its
    // face is flat).
    constexpr uint32_t kNone = ~uint32_t(0);
    std::vector<uint32_t> setStart(vertices + 1, 0), setGroups, setOf(3 * faces, kNone);
    std::vector<Vec3> setSum;
    setGroups.reserve(3 * faces), setSum.reserve(3 * faces); // a set a corner at most
    for (size_t v = 0; v < vertices; v++) {
        const size_t first = setGroups.size();
        setStart[v] = uint32_t(first);
        // Where every face at the vertex is in one group at most, a face shares a group with
        // its own set alone: it is added to that sum as the sets are found, in one pass.
        bool single = true;
        for (uint32_t i = start[v]; i < start[v + 1]; i++) {
            const uint32_t groups = groupsAt[i];
            if (groups == 0) continue;
            single = single && (groups & (groups - 1)) == 0;
            size_t k = first;
            while (k < setGroups.size() && setGroups[k] != groups) k++;
            if (k == setGroups.size()) setGroups.push_back(groups), setSum.emplace_back();
            setOf[i] = uint32_t(k);
            if (adds[i] != 0) setSum[k] = setSum[k] + faceNormals[around[i] / 3];
        }
        if (single) continue;
        // Else the sums are made again: every face at the vertex is added to each, counting zero
        // where it shares no group (adding a zero changes no sum, and no test stands in the way).
        for (size_t k = first; k < setGroups.size(); k++) {
            Vec3 sum;
            for (uint32_t i = start[v]; i < start[v + 1]; i++) {
                const Vec3& n = faceNormals[around[i] / 3];
                const double share = (adds[i] & setGroups[k]) != 0 ? 1.0 : 0.0;
                sum.x += n.x * share, sum.y += n.y * share, sum.z += n.z * share;
            }
            setSum[k] = sum;
        }
    }
    setStart[vertices] = uint32_t(setGroups.size());
    std::vector<Vec3> setNormal(setSum.size());
    std::vector<uint8_t> hasDirection(setSum.size());
    for (size_t k = 0; k < setSum.size(); k++) hasDirection[k] = Direction(setSum[k], setNormal[k]);
    // The corners of a vertex whose normals are equal share a copy of it: those of one set share
    // its normal, so only the sets and the flat corners are compared.
    out.normals.resize(9 * faces);
    out.copy.resize(3 * faces);
    struct Copy {
        float normal[3];
        uint32_t index;
    };
    // The copies made at the vertex at hand: one a set and one a corner at most.
    uint32_t most = 0;
    for (size_t v = 0; v < vertices; v++) most = std::max(most, start[v + 1] - start[v]);
    std::vector<Copy> made(2 * size_t(most));
    size_t madeCount = 0;
    std::vector<uint32_t> madeOf(setSum.size()); // each set's copy, in made
    uint32_t copies = 0;
    // The copy of the vertex with the normal n, made when there is none yet.
    const auto copyOf = [&](const Vec3& n) {
        const float nf[] = {float(n.x), float(n.y), float(n.z)};
        size_t c = 0;
        while (c < madeCount && !(made[c].normal[0] == nf[0] && made[c].normal[1] == nf[1] &&
                                  made[c].normal[2] == nf[2]))
            c++;
        if (c == madeCount) made[madeCount++] = {{nf[0], nf[1], nf[2]}, copies++};
        return uint32_t(c);
    };
    for (size_t v = 0; v < vertices; v++) {
        madeCount = 0;
        for (uint32_t k = setStart[v]; k < setStart[v + 1]; k++)
            if (hasDirection[k]) madeOf[k] = copyOf(setNormal[k]);
        for (uint32_t i = start[v]; i < start[v + 1]; i++) {
            const uint32_t corner = around[i], set = setOf[i];
            const Copy& c =
                made[set != kNone && hasDirection[set] ? madeOf[set]
                                                       : copyOf(faceNormals[corner / 3])];
            std::memcpy(&out.normals[3 * size_t(corner)], c.normal, sizeof c.normal);
            out.copy[corner] = c.index;
        }
    }
}

// The rotation (x, y, z, w) that turns a glTF camera or spotlight (looking down its -Z, +Y up)
// at from to look at to, rolled by bank degrees clockwise as it looks.
void LookAt(const Vec3& from, const Vec3& to, double bank, double q[4]) {
    const Vec3 f = Unit(to - from, Vec3{0, 0, -1});
    Vec3 r = Cross(f, Vec3{0, 1, 0});
    r = Length(r) > 1e-9 ? Unit(r, Vec3{1, 0, 0}) : Vec3{1, 0, 0};
    Vec3 u = Cross(r, f);
    const double angle = bank * kPi / 180, cb = std::cos(angle), sb = std::sin(angle);
    const Vec3 r2 = r * cb - u * sb, u2 = u * cb + r * sb;
    r = r2, u = u2;
    // The columns of the rotation: the camera's X, Y and Z (it looks down its -Z).
    const double m00 = r.x, m01 = u.x, m02 = -f.x;
    const double m10 = r.y, m11 = u.y, m12 = -f.y;
    const double m20 = r.z, m21 = u.z, m22 = -f.z;
    const double trace = m00 + m11 + m22;
    double x, y, z, w;
    if (trace > 0) {
        const double s = 0.5 / std::sqrt(trace + 1);
        w = 0.25 / s, x = (m21 - m12) * s, y = (m02 - m20) * s, z = (m10 - m01) * s;
    } else if (m00 > m11 && m00 > m22) {
        const double s = 2 * std::sqrt(1 + m00 - m11 - m22);
        w = (m21 - m12) / s, x = 0.25 * s, y = (m01 + m10) / s, z = (m02 + m20) / s;
    } else if (m11 > m22) {
        const double s = 2 * std::sqrt(1 + m11 - m00 - m22);
        w = (m02 - m20) / s, x = (m01 + m10) / s, y = 0.25 * s, z = (m12 + m21) / s;
    } else {
        const double s = 2 * std::sqrt(1 + m22 - m00 - m11);
        w = (m10 - m01) / s, x = (m02 + m20) / s, y = (m12 + m21) / s, z = 0.25 * s;
    }
    const double length = std::sqrt(x * x + y * y + z * z + w * w);
    q[0] = x / length, q[1] = y / length, q[2] = z / length, q[3] = w / length;
}

void AddMeshNode(Building& b, const ModelMesh& mesh) {
    Console& c = b.s.console;
    ClearToEndOfLine(c);
    WriteText(c, ShortText(" Processing: ") + ShortText(mesh.name.c_str()) + " Vertices:");
    WriteText(c, int32_t(mesh.positions.size()));
    WriteText(c, " Faces:");
    WriteText(c, int32_t(mesh.faces.size()));
    WriteText(c, '\r');

    b.s.objectName = UpperText(ShortText(mesh.name.c_str()));
    const ObjectLinks links = b.s.listPresent ? LookUpObject(b.s) : ObjectLinks();
    int texture = -1;
    const std::string object = "\"" + mesh.name + "\"";
    if (links.hasTexture && mesh.uvs.empty())
        Warn(b, object + " has a texture but no texture coordinates: no texture");
    else if (links.hasTexture)
        texture = TextureFor(b, links.textureName, object);

    GltfNode node;
    node.name = mesh.name;
    if (links.hasAnchor) {
        const ShortText url = LowerText(links.anchorUrl);
        node.url.assign(url.data, url.len);
    }
    for (const Vec3& p0 : mesh.positions) {
        const Vec3 p = YUp(p0);
        b.low = {std::min(b.low.x, p.x), std::min(b.low.y, p.y), std::min(b.low.z, p.z)};
        b.high = {std::max(b.high.x, p.x), std::max(b.high.y, p.y), std::max(b.high.z, p.z)};
    }
    if (!mesh.faces.empty()) {
        b.meshes++;
        CornerNormals normals;
        MakeCornerNormals(mesh, normals);
        // One primitive per material, in the order the faces meet them: the faces of each, in
        // their order, one list after another.
        std::vector<int> primitiveOf(b.scene.materials.size() + 1, -1), materialsMet;
        std::vector<uint32_t> starts;
        for (const ModelFace& face : mesh.faces) {
            int& primitive = primitiveOf[size_t(face.material + 1)];
            if (primitive < 0) {
                primitive = int(materialsMet.size());
                materialsMet.push_back(face.material);
                starts.push_back(0);
            }
            starts[size_t(primitive)]++;
        }
        for (size_t i = 0, sum = 0; i < starts.size(); i++) {
            const uint32_t count = starts[i];
            starts[i] = uint32_t(sum);
            sum += count;
        }
        starts.push_back(uint32_t(mesh.faces.size()));
        std::vector<uint32_t> order(mesh.faces.size());
        {
            std::vector<uint32_t> fill(starts.begin(), starts.end() - 1);
            for (size_t f = 0; f < mesh.faces.size(); f++)
                order[fill[size_t(primitiveOf[size_t(mesh.faces[f].material + 1)])]++] =
                    uint32_t(f);
        }
        GltfMesh out;
        out.name = mesh.name;
        const bool mapped = !mesh.uvs.empty();
        // Each copy's index in the primitive at hand, -1 where it has none yet.
        std::vector<int32_t> indexOf(normals.copy.size(), -1);
        // Where each index of a primitive was first met: the corner and its vertex. Room for the
        // largest primitive's corners at once, filled by place rather than pushed.
        uint32_t most = 0;
        for (size_t m = 0; m < materialsMet.size(); m++)
            most = std::max(most, starts[m + 1] - starts[m]);
        std::vector<uint32_t> indices, firstCorner(3 * size_t(most)), firstVertex(3 * size_t(most));
        for (size_t m = 0; m < materialsMet.size(); m++) {
            const int material = materialsMet[m];
            GltfPrimitive primitive;
            primitive.material =
                material < 0 && texture < 0 ? -1 : MaterialFor(b, material, texture);
            indices.resize(3 * size_t(starts[m + 1] - starts[m]));
            size_t count = 0, at = 0;
            for (uint32_t i = starts[m]; i < starts[m + 1]; i++) {
                const ModelFace& face = mesh.faces[order[i]];
                const uint32_t vertices[] = {face.a, face.b, face.c};
                for (uint32_t k = 0; k < 3; k++) {
                    const uint32_t corner = 3 * order[i] + k;
                    int32_t& index = indexOf[normals.copy[corner]];
                    if (index < 0) {
                        index = int32_t(count);
                        firstCorner[count] = corner, firstVertex[count] = vertices[k];
                        count++;
                    }
                    indices[at++] = uint32_t(index);
                }
            }
            float* to = FloatRoom(b.out, 3 * count);
            for (size_t i = 0; i < count; i++) {
                const Vec3 p = YUp(mesh.positions[firstVertex[i]]);
                *to++ = float(p.x), *to++ = float(p.y), *to++ = float(p.z);
            }
            primitive.positions = PutFloats(b.out, 3);
            to = FloatRoom(b.out, 3 * count);
            for (size_t i = 0; i < count; i++, to += 3)
                std::memcpy(to, &normals.normals[3 * size_t(firstCorner[i])], 3 * sizeof(float));
            primitive.normals = PutFloats(b.out, 3);
            if (mapped) {
                to = FloatRoom(b.out, 2 * count);
                for (size_t i = 0; i < count; i++) {
                    const uint32_t v = firstVertex[i];
                    // glTF's V runs down the image, 3D Studio's up.
                    *to++ = float(mesh.uvs[2 * v]), *to++ = float(1 - mesh.uvs[2 * v + 1]);
                }
                primitive.uvs = PutFloats(b.out, 2);
            }
            primitive.indices = PutIndices(b.out, indices, count);
            for (size_t i = 0; i < count; i++) indexOf[normals.copy[firstCorner[i]]] = -1;
            out.primitives.push_back(primitive);
        }
        node.mesh = PutMesh(b.out, out);
    }
    PutNode(b.out, node);
}

void AddCamera(Building& b, const ModelCamera& camera, const Vec3& middle, double sceneSize) {
    GltfCamera out;
    out.name = camera.name;
    // 3D Studio's lens against the 35 mm film's half diagonal (21.6 mm).
    out.yfov = std::min(2 * std::atan(21.6 / camera.lens), kPi * 0.999);
    const Vec3 at = YUp(camera.position);
    // 3D Studio's Near and Far are the ranges of its fog and dimming, not clipping planes: near
    // at Near (above 0; else a ten-thousandth of the scene, or a thousandth of Far), far at Far
    // or, where the scene reaches beyond it, far enough to see the whole scene.
    const double reach = 2 * (sceneSize + Length(middle - at));
    const bool far = camera.hasRange && camera.farPlane > 0;
    out.znear = camera.hasRange && camera.nearPlane > 0 ? camera.nearPlane
                : far                                   ? camera.farPlane / 1000
                : sceneSize > 0                         ? sceneSize / 10000
                                                        : 0.01;
    out.zfar = std::max({far ? camera.farPlane : 0.0, reach, 2 * out.znear});
    GltfNode node;
    node.name = camera.name;
    node.camera = PutCamera(b.out, out);
    node.translation = {at.x, at.y, at.z};
    node.rotation.resize(4);
    LookAt(at, YUp(camera.target), camera.bank, node.rotation.data());
    PutNode(b.out, node);
}

void AddLight(Building& b, const ModelLight& light, const Vec3& middle) {
    GltfLight out;
    out.name = light.name;
    out.colour = {Linear(light.colour.x), Linear(light.colour.y), Linear(light.colour.z)};
    // 3D Studio's lights do not fade with distance: strong enough to give the middle of the
    // scene its full colour. An off light stays, dark.
    const Vec3 at = YUp(light.position);
    const double distance = Length(middle - at);
    out.intensity = light.off ? 0 : std::max(1.0, distance * distance);
    GltfNode node;
    node.name = light.name;
    node.translation = {at.x, at.y, at.z};
    if (light.spot) {
        out.spot = true;
        const double outer = light.falloff > 0 ? std::min(light.falloff, 179.0) : 90.0;
        out.outerCone = outer / 2 * kPi / 180;
        out.innerCone = std::min(std::max(light.hotspot, 0.0), outer) / 2 * kPi / 180;
        if (out.innerCone >= out.outerCone) out.innerCone = out.outerCone * 0.99;
        node.rotation.resize(4);
        LookAt(at, YUp(light.target), 0, node.rotation.data());
    }
    node.light = PutLight(b.out, out);
    PutNode(b.out, node);
}

// A file written under a name of its own and given its name only once complete, as the world
// is, never onto a file the run reads; its bytes are the pieces one after another.
struct Piece {
    const void* bytes;
    size_t count;
};

// Hands what a stream writes to a line file open for writing: tinygltf writes the GLB into it,
// and the bytes go to the file through its buffer, with no copy of the whole.
struct LineFileSink : std::streambuf {
    explicit LineFileSink(LineFile& f) : file(f) {}
    std::streamsize xsputn(const char* bytes, std::streamsize count) override {
        WriteBytes(file, bytes, size_t(count));
        return file.io->code == 0 ? count : 0;
    }
    int_type overflow(int_type c) override {
        if (traits_type::eq_int_type(c, traits_type::eof())) return traits_type::not_eof(c);
        const char byte = traits_type::to_char_type(c);
        return xsputn(&byte, 1) == 1 ? c : traits_type::eof();
    }
    LineFile& file;
};

// Writes a file of the run under a temporary name, through write, and stores it whole, to take
// its name with the rest of set (PlaceSet); never onto an input of the run.
template <typename Write>
void StoreFile(SceneState& s, const ShortText& name, const Write& write,
               std::vector<StoredReplacement>& set) {
    if (s.io.code != 0) return;
    if (InterruptSignal()) return FailWith(s.io, dos::kInterrupted, "create", name, EINTR);
    const ShortText temporary = name + kNewWorldSuffix;
    if (temporary.len < name.len + kNewWorldSuffix.len)
        return FailBecause(s.io, dos::kPathNotFound, "create", name, "the name is too long");
    const ShortText inputs[] = {s.baseName + ".ASC", s.baseName + ".LST",
                                s.homeDir + "MATERIAL.DEF"};
    for (const ShortText& input : inputs)
        if (dos::SameFile({name.data, name.len}, {input.data, input.len}))
            return FailBecause(s.io, dos::kAccessDenied, "create", name,
                               ShortText("it is the same file as ") +
                                   ShortText(Spelled(input).c_str()));
    CreateReplacementForWriting(s.sceneOut, temporary, name);
    if (s.sceneOut.state != FileState::Writing) return;
    write(s.sceneOut);
    StoredReplacement stored;
    if (StoreReplacement(s.sceneOut, temporary, name, stored)) set.push_back(stored);
}

void StoreFile(SceneState& s, const ShortText& name, std::initializer_list<Piece> pieces,
               std::vector<StoredReplacement>& set) {
    StoreFile(
        s, name,
        [&](LineFile& f) {
            for (const Piece& piece : pieces) WriteBytes(f, piece.bytes, piece.count);
        },
        set);
}

// The stored files take their names in their order, once all are whole; after a failure or an
// interrupt, those left are erased.
void PlaceSet(SceneState& s, std::vector<StoredReplacement>& set) {
    if (s.io.code == 0 && !set.empty() && InterruptSignal())
        FailWith(s.io, dos::kInterrupted, "rename", set[0].target, EINTR);
    PutStoredInPlace(s.io, set.data(), set.size());
}

} // namespace

bool WriteGltf(SceneState& s, GltfForm form, std::vector<ModelWarning>& warnings, int32_t& meshes) {
    SceneModel scene;
    GltfModel out;
    out.generator = "KORVEXA " KORVEXA_VERSION;
    Building b(s, scene, form, out);
    // Each mesh is turned into glTF as soon as it is read, and let go.
    const MeshSink sink{[](void* building, const ModelMesh& mesh) {
                            AddMeshNode(*static_cast<Building*>(building), mesh);
                        },
                        &b};
    ReadSceneModel(s.sceneIn, scene, warnings, sink);
    meshes = b.meshes;
    if (b.low.x > b.high.x) b.low = b.high = Vec3();
    const Vec3 middle = (b.low + b.high) * 0.5;
    const double size = Length(b.high - b.low);
    for (const ModelCamera& camera : scene.cameras) AddCamera(b, camera, middle, size);
    for (const ModelLight& light : scene.lights) AddLight(b, light, middle);
    if (scene.hasAmbient)
        out.ambient = {Clamped(scene.ambient.x), Clamped(scene.ambient.y),
                       Clamped(scene.ambient.z)};
    if (s.io.code != 0) return false;

    const std::vector<unsigned char>& buffer = BufferBytes(out);
    std::string json;
    // Room for every file at once: no allocation while some are stored and not yet placed.
    std::vector<StoredReplacement> set;
    set.reserve(b.converted.size() + 2);
    if (form == GltfForm::Binary) {
        const ShortText name = s.baseName + ".GLB";
        StoreFile(
            s, name,
            [&](LineFile& f) {
                LineFileSink sink(f);
                std::ostream stream(&sink);
                if (!WriteGlb(out, stream) && f.io->code == 0)
                    FailWith(*f.io, dos::kOutOfMemory, "write", name, ENOMEM);
            },
            set);
        PlaceSet(s, set);
        return s.io.code == 0;
    }
    const ShortText folder = FolderOf(s.baseName), bin = s.baseName + ".BIN";
    const std::string binUri(bin.data + folder.len, bin.data + bin.len);
    if (!WriteGltfJson(out, binUri, json))
        return FailWith(s.io, dos::kOutOfMemory, "create", s.baseName + ".GLTF", ENOMEM), false;
    // Every file is whole before any takes its name, and the document takes its own last: a
    // failed run leaves the last set as it was, and a document names only files that are there.
    for (const GltfFile& image : b.converted)
        StoreFile(s, image.name, {{image.bytes.data(), image.bytes.size()}}, set);
    if (!buffer.empty()) StoreFile(s, bin, {{buffer.data(), buffer.size()}}, set);
    StoreFile(s, s.baseName + ".GLTF", {{json.data(), json.size()}}, set);
    PlaceSet(s, set);
    return s.io.code == 0;
}
