// The glTF run, read back with tinygltf: normals from smoothing groups, the V turn, primitives
// per material, materials, textures and links, cameras, lights, and the run's promises.
#include "gltf/gltf_writer.h"
#include "run/command_options.h"
#include "run/conversion_run.h"
#include "tests/support.h"

#define TINYGLTF_NOEXCEPTION
#define JSON_NOEXCEPTION
#define TINYGLTF_NO_STB_IMAGE
#define TINYGLTF_NO_STB_IMAGE_WRITE
#define TINYGLTF_NO_EXTERNAL_IMAGE
#include <tiny_gltf.h>

#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <string>
#include <vector>

#ifndef _WIN32
#include <unistd.h>
#endif

namespace {

const double kPi = 3.14159265358979323846;

// Takes an image without decoding it. With tinygltf's own decoder compiled out, the loader needs a
// callback that answers true, or a model with a texture would not load. The tests look at the
// image's type and its raw bytes, never at pixels.
bool KeepImage(tinygltf::Image*, const int, std::string*, std::string*, int, int,
               const unsigned char*, int, void*) {
    return true;
}

// Converts S.ASC in the current folder with --glb and reads S.GLB back.
struct Converted {
    // The run's status, console and notes. The tests print the notes when the model does not load,
    // since the loader's own error text is dropped in ConvertGlb.
    WholeRun run;
    tinygltf::Model model;
    // To be asserted before the model is touched: a failed load can leave the model's arrays
    // empty, and the tests index them without a check.
    bool loaded = false;
};

// Works on fixed names in the current folder, so the caller first makes a TempDir and writes there
// whatever else the run is to find, such as S.LST or MATERIAL.DEF. The home matters to the test
// with a material library, which passes the folder holding it.
Converted ConvertGlb(const std::string& scene, const char* home = nullptr) {
    Converted c;
    WriteBytes("S.ASC", scene);
    c.run = RunEach({"--glb", "S"}, home);
    const std::string glb = ReadBytes("S.GLB");
    tinygltf::TinyGLTF loader;
    loader.SetImageLoader(KeepImage, nullptr);
    std::string error, warning;
    c.loaded = loader.LoadBinaryFromMemory(&c.model, &error, &warning,
                                           reinterpret_cast<const unsigned char*>(glb.data()),
                                           unsigned(glb.size()));
    return c;
}

// Reads an accessor into one flat list, so eight VEC3 normals come back as 24 numbers and vertex i
// starts at 3 * i. The elements must lie tightly packed: the view's stride is not consulted.
// Integer components are converted to T, so indices can be read as uint32_t whether they are
// stored in 16 or 32 bits.
template <typename T> std::vector<T> Values(const tinygltf::Model& m, int accessor) {
    const tinygltf::Accessor& a = m.accessors[size_t(accessor)];
    const tinygltf::BufferView& view = m.bufferViews[size_t(a.bufferView)];
    // Any type but VEC3 and VEC2 counts as a scalar, which suits indices; a VEC4 or a matrix would
    // be read short.
    const size_t width = a.type == TINYGLTF_TYPE_VEC3 ? 3 : a.type == TINYGLTF_TYPE_VEC2 ? 2 : 1;
    std::vector<T> values(a.count * width);
    // The accessor's offset counts from the start of its view, and the view's from the start of
    // the buffer, so both are added. Buffer 0 is taken without asking the view, as a GLB carries
    // its data in one binary chunk.
    const unsigned char* at = m.buffers[0].data.data() + view.byteOffset + a.byteOffset;
    if (a.componentType == TINYGLTF_COMPONENT_TYPE_UNSIGNED_SHORT) {
        for (size_t i = 0; i < values.size(); i++) {
            uint16_t v;
            // Copied byte by byte, because nothing promises that this address is aligned for the
            // type.
            std::memcpy(&v, at + 2 * i, 2);
            values[i] = T(v);
        }
    } else if (a.componentType == TINYGLTF_COMPONENT_TYPE_UNSIGNED_INT) {
        for (size_t i = 0; i < values.size(); i++) {
            uint32_t v;
            std::memcpy(&v, at + 4 * i, 4);
            values[i] = T(v);
        }
    } else {
        for (size_t i = 0; i < values.size(); i++) {
            float v;
            std::memcpy(&v, at + 4 * i, 4);
            values[i] = T(v);
        }
    }
    return values;
}

// Ends the lines as DOS does, with CR and LF, the last line included.
std::string Lines(const std::vector<std::string>& lines) {
    std::string text;
    for (const std::string& line : lines) text += line + "\r\n";
    return text;
}

// A mesh of the scene: its vertices and its faces, each face with its smoothing line and,
// where given, its material.
struct Face {
    // Numbers of the mesh's points, counted from 0. Their order is the winding, which decides the
    // way the face's normal points.
    int a, b, c;
    std::string smoothing; // "" for none
    std::string material = "";
};
// Writes a mesh as the scene's text. A point holds X, Y, Z and, for a mapped mesh, U and V too:
// with mapped set, fewer than five numbers would be read past the end. Without it, extra numbers
// are ignored, so one list of points can serve both kinds.
std::vector<std::string> Mesh(const std::string& name,
                              const std::vector<std::vector<double>>& points,
                              const std::vector<Face>& faces, bool mapped = false) {
    std::vector<std::string> lines = {"Named object: \"" + name + "\"",
                                      "Tri-mesh, Vertices: " + std::to_string(points.size()) +
                                          "     Faces: " + std::to_string(faces.size())};
    if (mapped) lines.push_back("Mapped");
    for (size_t i = 0; i < points.size(); i++) {
        const std::vector<double>& p = points[i];
        // std::to_string keeps six decimals, so a cosine of 0.70710678 reaches the converter as
        // 0.707107. Checks on such points need a tolerance.
        std::string line = "Vertex " + std::to_string(i) + ":  X:" + std::to_string(p[0]) +
                           "     Y:" + std::to_string(p[1]) + "     Z:" + std::to_string(p[2]);
        if (mapped) line += "     U:" + std::to_string(p[3]) + "     V:" + std::to_string(p[4]);
        lines.push_back(line);
    }
    for (size_t i = 0; i < faces.size(); i++) {
        const Face& f = faces[i];
        lines.push_back("Face " + std::to_string(i) + ":    A:" + std::to_string(f.a) + " B:" +
                        std::to_string(f.b) + " C:" + std::to_string(f.c) + " AB:1 BC:1 CA:1");
        // Material and smoothing lines belong to the face line just before them, so they must
        // follow it directly. An empty string writes no line at all, which is how a face comes to
        // have no group or no material.
        if (!f.material.empty()) lines.push_back("Material:\"" + f.material + "\"");
        if (!f.smoothing.empty()) lines.push_back("Smoothing:  " + f.smoothing);
    }
    return lines;
}

// A unit cube's twelve faces, wound outwards, each side's two faces in the group side(i).
std::vector<std::string> Box(const std::function<std::string(int)>& side) {
    const std::vector<std::vector<double>> points = {{0, 0, 0}, {1, 0, 0}, {1, 1, 0}, {0, 1, 0},
                                                     {0, 0, 1}, {1, 0, 1}, {1, 1, 1}, {0, 1, 1}};
    // Corners of the sides in the order bottom, top, then the four walls. The bottom's 0, 3, 2
    // gives a normal along -Z, out of the box; reversing a row would turn that side's normals
    // inward.
    const int quads[6][4] = {{0, 3, 2, 1}, {4, 5, 6, 7}, {0, 1, 5, 4},
                             {2, 3, 7, 6}, {1, 2, 6, 5}, {3, 0, 4, 7}};
    std::vector<Face> faces;
    for (int s = 0; s < 6; s++) {
        // The side is cut along the diagonal from its first corner to its third. Those two corners
        // have both triangles at them and the other two have one, which is what makes the smooth
        // normals lean.
        faces.push_back({quads[s][0], quads[s][1], quads[s][2], side(s)});
        faces.push_back({quads[s][0], quads[s][2], quads[s][3], side(s)});
    }
    return Mesh("Box", points, faces);
}

// The first argument must point at three floats in a row, such as &n[i] in a flat list from
// Values.
double Dot3(const float* a, const std::vector<double>& b) {
    return a[0] * b[0] + a[1] * b[1] + a[2] * b[2];
}

TEST(GltfWriter, normals_from_smoothing_groups) {
    TempDir dir;
    {
        SCOPED_TRACE("a box of one group: smooth, a vertex per corner of the box");
        const Converted c = ConvertGlb(Lines(Box([](int) { return "1"; })));
        ASSERT_TRUE(c.loaded) << c.run.notes;
        const tinygltf::Primitive& p = c.model.meshes[0].primitives[0];
        const std::vector<float> n = Values<float>(c.model, p.attributes.at("NORMAL"));
        const std::vector<float> at = Values<float>(c.model, p.attributes.at("POSITION"));
        // Eight vertices, not more: with all faces in one group, no corner may be split.
        ASSERT_EQ(n.size(), 8u * 3);
        // Out of the corner, between its three sides (the mean of the faces' normals leans
        // toward the sides that have two faces at the corner).
        for (size_t i = 0; i < n.size(); i++) {
            // The centre of the box lies at (0.5, 0.5, -0.5) once Y has become -Z, so outward is
            // 0.5 or -0.5 on each axis. At a corner where the sides have 2, 2 and 1 faces the mean
            // normal is (1, 2, 2) / 3 but for signs; its weakest part gives 0.5 / 3, about 0.167,
            // just above the 0.15 asked for.
            const float outward = at[i] - (i % 3 == 2 ? -0.5f : 0.5f);
            EXPECT_GT(n[i] * outward, 0.15) << "at " << i;
        }
    }
    {
        SCOPED_TRACE("a box of six groups, or of none: flat, four vertices a side");
        for (auto side :
             {std::function<std::string(int)>([](int s) { return std::to_string(s + 1); }),
              std::function<std::string(int)>([](int) { return ""; })}) {
            const Converted c = ConvertGlb(Lines(Box(side)));
            ASSERT_TRUE(c.loaded) << c.run.notes;
            const tinygltf::Primitive& p = c.model.meshes[0].primitives[0];
            const std::vector<float> n = Values<float>(c.model, p.attributes.at("NORMAL"));
            // Six sides of four vertices. Without any sharing there would be 36, so the two
            // triangles of a flat side must share the corners on their diagonal even when they are
            // in no group.
            ASSERT_EQ(n.size(), 24u * 3);
            // For a unit normal the absolute parts add up to 1 only when it lies along an axis. A
            // smoothed corner normal would give up to 1.73.
            for (size_t i = 0; i < n.size(); i += 3)
                EXPECT_NEAR(std::fabs(n[i]) + std::fabs(n[i + 1]) + std::fabs(n[i + 2]), 1, 1e-6);
        }
    }
    {
        SCOPED_TRACE("a ridge of two faces: smooth where their groups meet, else split");
        // Two faces at right angles that share the edge from point 0 to point 1. Smoothed, the
        // four points are enough; split, both points of the edge are doubled and there are six.
        const std::vector<std::vector<double>> points = {
            {0, 0, 0}, {0, 1, 0}, {1, 0, 1}, {-1, 0, 1}};
        // The first face is in groups 2 and 5, so one common group, 2, is enough to smooth the
        // edge. Group 1 meets neither, and a face without a group is smoothed with no other.
        for (const auto& groups :
             std::vector<std::pair<std::string, size_t>>{{"2", 4}, {"1", 6}, {"", 6}}) {
            SCOPED_TRACE("the second face in groups " + groups.first);
            const Converted c = ConvertGlb(
                Lines(Mesh("Roof", points, {{0, 1, 2, "2, 5"}, {1, 0, 3, groups.first}})));
            ASSERT_TRUE(c.loaded) << c.run.notes;
            const tinygltf::Primitive& p = c.model.meshes[0].primitives[0];
            EXPECT_EQ(Values<float>(c.model, p.attributes.at("NORMAL")).size(), groups.second * 3);
        }
    }
    {
        SCOPED_TRACE("a cylinder of eight sides in group 1, its caps in groups 2 and 3");
        std::vector<std::vector<double>> points;
        // Points 0 to 7 are the bottom ring and 8 to 15 the top one, so 8 + i stands right above
        // i.
        for (int z = 0; z < 2; z++)
            for (int i = 0; i < 8; i++)
                points.push_back({std::cos(i * kPi / 4), std::sin(i * kPi / 4), double(z)});
        std::vector<Face> faces;
        for (int i = 0; i < 8; i++) {
            // Wraps round, so that the last side joins point 7 to point 0.
            const int j = (i + 1) % 8;
            faces.push_back({i, j, 8 + j, "1"});
            faces.push_back({i, 8 + j, 8 + i, "1"});
        }
        // Each cap is a fan of six triangles from the ring's first point. The two fans run in
        // opposite directions, so that both face out of the can.
        for (int i = 1; i < 7; i++) {
            faces.push_back({0, i + 1, i, "2"});         // bottom, facing down
            faces.push_back({8, 8 + i, 8 + i + 1, "3"}); // top, facing up
        }
        const Converted c = ConvertGlb(Lines(Mesh("Can", points, faces)));
        ASSERT_TRUE(c.loaded) << c.run.notes;
        const tinygltf::Primitive& p = c.model.meshes[0].primitives[0];
        const std::vector<float> n = Values<float>(c.model, p.attributes.at("NORMAL"));
        const std::vector<float> at = Values<float>(c.model, p.attributes.at("POSITION"));
        // Each ring vertex twice: once on the side, once on its cap.
        ASSERT_EQ(n.size(), 32u * 3);
        int side = 0, up = 0, down = 0;
        for (size_t i = 0; i < n.size(); i += 3) {
            // The can's axis is glTF's Y, so a normal without a Y part belongs to the wall. If
            // wall and cap were smoothed together the normals would slant, and neither this branch
            // nor the counts of up and down would take them.
            if (std::fabs(n[i + 1]) < 1e-6) {
                // Round the side: out along the vertex's radius (glTF's X and Z), tipped
                // toward the side that has two of the faces around it.
                EXPECT_GT(Dot3(&n[i], {at[i], 0, at[i + 2]}), 0.98);
                side++;
            }
            up += n[i + 1] > 1 - 1e-6;
            down += n[i + 1] < -1 + 1e-6;
        }
        EXPECT_EQ(side, 16);
        EXPECT_EQ(up, 8);
        EXPECT_EQ(down, 8);
    }
}

// A point (x, y, z) becomes (x, z, -y), as (1, 2, 3) becomes (1, 3, -2), and V becomes 1 - V. The
// numbers chosen are exact in binary, so they can be compared without a tolerance.
TEST(GltfWriter, positions_turned_y_up_and_v_turned) {
    TempDir dir;
    const Converted c = ConvertGlb(
        Lines(Mesh("Panel", {{1, 2, 3, 0.25, 0.25}, {4, 2, 3, 1, 0.25}, {1, 2, 7, 0.25, 1}},
                   {{0, 1, 2, ""}}, true)));
    ASSERT_TRUE(c.loaded) << c.run.notes;
    const tinygltf::Primitive& p = c.model.meshes[0].primitives[0];
    const std::vector<float> at = Values<float>(c.model, p.attributes.at("POSITION"));
    EXPECT_EQ(std::vector<float>(at.begin(), at.begin() + 3), (std::vector<float>{1, 3, -2}));
    const std::vector<float> uv = Values<float>(c.model, p.attributes.at("TEXCOORD_0"));
    EXPECT_EQ(uv, (std::vector<float>{0.25f, 0.75f, 1, 0.75f, 0.25f, 0}));
    // Min and max as the values have them, as the validator checks.
    const tinygltf::Accessor& a = c.model.accessors[size_t(p.attributes.at("POSITION"))];
    // All three points have Y 2 in the scene, so the least and the greatest Z are both -2.
    EXPECT_EQ(a.minValues, (std::vector<double>{1, 3, -2}));
    EXPECT_EQ(a.maxValues, (std::vector<double>{4, 7, -2}));
}

// Faces are gathered by material in the order of first use: red takes the first and third face
// though steel stands between them, and the face without a material comes last.
TEST(GltfWriter, a_primitive_per_material_with_the_library_looks) {
    TempDir dir;
    WriteBytes("MATERIAL.DEF",
               Lines({"MaterialName Red plastic", "ambientColor 0.2 0 0",
                      "diffuseColor 0.8 0.1 0.05", "specularColor 1 1 1", "emissiveColor 0 0 0.5",
                      "shininess 0.75", "transparency 0.25"}));
    const std::vector<std::vector<double>> points = {{0, 0, 0}, {1, 0, 0}, {1, 1, 0}, {0, 1, 0}};
    const Converted c = ConvertGlb(Lines(Mesh("Quads", points,
                                              {{0, 1, 2, "1", "Red plastic"},
                                               {0, 2, 3, "1", "Steel"},
                                               {0, 1, 3, "1", "Red plastic"},
                                               {1, 2, 3, "1"}})),
                                   dir.path().c_str());
    ASSERT_TRUE(c.loaded) << c.run.notes;
    const std::vector<tinygltf::Primitive>& primitives = c.model.meshes[0].primitives;
    ASSERT_EQ(primitives.size(), 3u);
    // Two red faces of three indices, joined in one primitive.
    EXPECT_EQ(Values<uint32_t>(c.model, primitives[0].indices).size(), 6u);
    EXPECT_EQ(Values<uint32_t>(c.model, primitives[1].indices).size(), 3u);
    EXPECT_EQ(primitives[2].material, -1); // no material named: glTF's default
    const tinygltf::Material& red = c.model.materials[size_t(primitives[0].material)];
    EXPECT_EQ(red.name, "Red plastic");
    // The library's colours are the screen's (sRGB); glTF's are linear.
    const std::vector<double>& base = red.pbrMetallicRoughness.baseColorFactor;
    ASSERT_EQ(base.size(), 4u);
    // The diffuse 0.8, 0.1 and 0.05 put through the sRGB curve, then 1 - transparency, 0.75. Alpha
    // is no colour and stays off the curve.
    const double linear[] = {0.603827, 0.0100228, 0.0039359, 0.75};
    for (int k = 0; k < 4; k++) EXPECT_NEAR(base[size_t(k)], linear[k], 1e-6) << k;
    EXPECT_EQ(red.alphaMode, "BLEND");
    // One less the library's shininess: 1 - 0.75.
    EXPECT_EQ(red.pbrMetallicRoughness.roughnessFactor, 0.25);
    EXPECT_EQ(red.pbrMetallicRoughness.metallicFactor, 0);
    ASSERT_EQ(red.emissiveFactor.size(), 3u);
    EXPECT_NEAR(red.emissiveFactor[2], 0.214041, 1e-6);
    const tinygltf::Material& steel = c.model.materials[size_t(primitives[1].material)];
    EXPECT_EQ(steel.name, "Steel");
    // The library has no Steel, so it gets an opaque grey. That 0.6 is written as it stands; put
    // through the sRGB curve it would be about 0.3185.
    EXPECT_EQ(steel.pbrMetallicRoughness.baseColorFactor, (std::vector<double>{0.6, 0.6, 0.6, 1}));
    EXPECT_EQ(steel.alphaMode, "OPAQUE");
    // The console names the material in capitals, while the model keeps the scene's spelling.
    EXPECT_NE(c.run.console.find("  Trying to access material: STEEL not found."),
              std::string::npos);
}

TEST(GltfWriter, textures_and_links_from_the_object_list) {
    TempDir dir;
    // On disk in lower case, while the list asks for WOOD.GIF: the file must be found all the
    // same.
    WriteBytes("wood.gif", ReadBytes(std::string(KORVEXA_SOURCE_DIR) + "/examples/sailcloth.gif"));
    WriteBytes("S.LST",
               Lines({"obj=\"Panel\" texture=\"WOOD.GIF\" url=\"Rooms/Hall.htm\"",
                      "obj=\"Flat\" texture=\"wood.gif\"", "obj=\"Lost\" texture=\"none.png\""}));
    const std::vector<std::vector<double>> points = {
        {0, 0, 0, 0, 0}, {1, 0, 0, 1, 0}, {1, 1, 0, 1, 1}};
    std::vector<std::string> lines = Mesh("Panel", points, {{0, 1, 2, ""}}, true);
    // The same five-number points, but not mapped, so Flat is written without U and V and cannot
    // carry the texture its list line gives it.
    for (const std::string& line : Mesh("Flat", points, {{0, 1, 2, ""}})) lines.push_back(line);
    for (const std::string& line : Mesh("Lost", points, {{0, 1, 2, ""}}, true))
        lines.push_back(line);
    const Converted c = ConvertGlb(Lines(lines));
    ASSERT_TRUE(c.loaded) << c.run.notes;
    // A texture that is missing or cannot be used is told in the notes and leaves the run a
    // success.
    EXPECT_EQ(c.run.status, 0);
    ASSERT_EQ(c.model.images.size(), 1u); // the GIF, as PNG inside
    EXPECT_EQ(c.model.images[0].mimeType, "image/png");
    const tinygltf::BufferView& view = c.model.bufferViews[size_t(c.model.images[0].bufferView)];
    EXPECT_EQ(std::memcmp(c.model.buffers[0].data.data() + view.byteOffset, "\x89PNG", 4), 0);
    const tinygltf::Node& panel = c.model.nodes[0];
    // The link comes out in lower case, though the list has capitals in it.
    EXPECT_EQ(panel.extras.Get("url").Get<std::string>(), "rooms/hall.htm");
    const int material = c.model.meshes[size_t(panel.mesh)].primitives[0].material;
    EXPECT_EQ(c.model.materials[size_t(material)].pbrMetallicRoughness.baseColorTexture.index, 0);
    EXPECT_EQ(c.model.meshes[size_t(c.model.nodes[1].mesh)].primitives[0].material, -1);
    EXPECT_NE(c.run.notes.find("\"Flat\" has a texture but no texture coordinates: no texture"),
              std::string::npos)
        << c.run.notes;
    EXPECT_NE(c.run.notes.find("none.png of \"Lost\" is not found: no texture"), std::string::npos)
        << c.run.notes;
}

// JSON takes UTF-8 only: a name that is UTF-8 stays, any other is read as DOS's code page 437.
TEST(GltfWriter, names_in_utf8) {
    TempDir dir;
    const std::vector<std::vector<double>> points = {{0, 0, 0}, {1, 0, 0}, {1, 1, 0}};
    // Byte 0x82 cannot begin a UTF-8 character, so the whole object name is read as code page 437,
    // where 0x82 is e acute and 0xff a no-break space. The material's name is well-formed UTF-8
    // and must come through byte for byte.
    std::vector<std::string> lines =
        Mesh("Caf\x82 \xff", points, {{0, 1, 2, "", "Gr\xc3\xb6\xc3\x9f"}});
    const Converted c = ConvertGlb(Lines(lines));
    ASSERT_TRUE(c.loaded) << c.run.notes;
    EXPECT_EQ(c.model.nodes[0].name, "Caf\xc3\xa9 \xc2\xa0");
    EXPECT_EQ(c.model.materials[0].name, "Gr\xc3\xb6\xc3\x9f");
}

// The direction a node's rotation turns its -Z to, and its +Y.
std::vector<double> Turned(const std::vector<double>& q, std::vector<double> v) {
    // glTF's order, with w last. The matrix below is a rotation only for a quaternion of length 1.
    // A quarter turn about X, (-0.7071, 0, 0, 0.7071), takes (0, 0, -1) to (0, -1, 0): straight
    // down.
    const double x = q[0], y = q[1], z = q[2], w = q[3];
    const double m[3][3] = {{1 - 2 * (y * y + z * z), 2 * (x * y - z * w), 2 * (x * z + y * w)},
                            {2 * (x * y + z * w), 1 - 2 * (x * x + z * z), 2 * (y * z - x * w)},
                            {2 * (x * z - y * w), 2 * (y * z + x * w), 1 - 2 * (x * x + y * y)}};
    return {m[0][0] * v[0] + m[0][1] * v[1] + m[0][2] * v[2],
            m[1][0] * v[0] + m[1][1] * v[1] + m[1][2] * v[2],
            m[2][0] * v[0] + m[2][1] * v[1] + m[2][2] * v[2]};
}

void ExpectNear(const std::vector<double>& a, const std::vector<double>& b) {
    // Unequal sizes leave this helper before the loop could read past the end of b. The calling
    // test goes on, as an ASSERT returns from its own function alone.
    ASSERT_EQ(a.size(), b.size());
    for (size_t i = 0; i < a.size(); i++) EXPECT_NEAR(a[i], b[i], 1e-9) << "at " << i;
}

TEST(GltfWriter, cameras_look_at_their_target_rolled_by_their_bank) {
    TempDir dir;
    const Converted c = ConvertGlb(Lines({
        "Named object: \"Front\"",
        "Camera (43.2mm lens)",
        "Position:  X:0 Y:-100 Z:0",
        "Target:  X:0 Y:0 Z:0",
        "Bank angle: 0 degrees",
        "Near 2 Far 500",
        "Named object: \"Rolled\"",
        "Camera (50mm)",
        "Position:  X:10 Y:0 Z:0",
        "Target:  X:10 Y:0 Z:-20",
        "Bank angle: 90 degrees",
        "Named object: \"Short\"",
        "Camera (50mm)",
        "Position:  X:0 Y:-100 Z:0",
        "Target:  X:0 Y:0 Z:0",
        "Near 0 Far 50",
    }));
    ASSERT_TRUE(c.loaded) << c.run.notes;
    ASSERT_EQ(c.model.cameras.size(), 3u);
    const tinygltf::Camera& front = c.model.cameras[0];
    // In radians, as glTF has its angles: about 53.13 degrees for the 43.2mm lens.
    EXPECT_NEAR(front.perspective.yfov, 2 * std::atan(0.5), 1e-12);
    EXPECT_EQ(front.perspective.znear, 2);
    EXPECT_EQ(front.perspective.zfar, 500);
    const tinygltf::Node& f = c.model.nodes[0];
    ExpectNear(f.translation, {0, 0, 100});
    // A glTF camera looks along its own -Z. The scene's view along +Y is that same direction, so
    // Front needs no turn.
    ExpectNear(Turned(f.rotation, {0, 0, -1}), {0, 0, -1});
    ExpectNear(Turned(f.rotation, {0, 1, 0}), {0, 1, 0});
    // Looking straight down 3D Studio's -Z (glTF's -Y), rolled a quarter turn clockwise: its
    // up, which unrolled is glTF's -Z (3D Studio's +Y), turns to the right (+X).
    const tinygltf::Node& r = c.model.nodes[1];
    // Rolled gives no Near or Far, so the values are the program's choice; the test asks for the
    // order that makes them usable.
    EXPECT_GT(c.model.cameras[1].perspective.zfar, c.model.cameras[1].perspective.znear);
    // Far short of the scene (its middle is 100 away): far enough to see it all.
    EXPECT_EQ(c.model.cameras[2].perspective.znear, 0.05);
    EXPECT_EQ(c.model.cameras[2].perspective.zfar, 200);
    ExpectNear(Turned(r.rotation, {0, 0, -1}), {0, -1, 0});
    ExpectNear(Turned(r.rotation, {0, 1, 0}), {1, 0, 0});
}

// The lights keep the scene's order, so light i hangs on node i, the one that is off included.
TEST(GltfWriter, each_kind_of_light) {
    TempDir dir;
    const Converted c = ConvertGlb(Lines({
        "Ambient light color: Red=0.25 Green=0.5 Blue=0.75",
        "Named object: \"Sun\"",
        "Direct light",
        "Position:  X:0 Y:0 Z:10",
        "Light color:  Red=1 Green=0.5 Blue=0.25",
        "Named object: \"Spot\"",
        "Direct light",
        "Position:  X:0 Y:0 Z:10",
        "Light color:  Red=1 Green=1 Blue=1",
        "Spotlight to:  X:0 Y:0 Z:0",
        "Hotspot size: 30 degrees  Falloff size: 60 degrees",
        "Named object: \"Dark\"",
        "Direct light",
        "Position:  X:0 Y:0 Z:10",
        "Light color:  Red=1 Green=1 Blue=1",
        "Light is off",
    }));
    ASSERT_TRUE(c.loaded) << c.run.notes;
    EXPECT_EQ(c.model.extensionsUsed, (std::vector<std::string>{"KHR_lights_punctual"}));
    ASSERT_EQ(c.model.lights.size(), 3u);
    const tinygltf::Light& sun = c.model.lights[0];
    EXPECT_EQ(sun.type, "point");
    ASSERT_EQ(sun.color.size(), 3u); // the screen's colour, linear
    EXPECT_EQ(sun.color[0], 1);
    EXPECT_NEAR(sun.color[1], 0.214041, 1e-6);
    EXPECT_NEAR(sun.color[2], 0.0508761, 1e-6);
    // A point light weakens with the square of the distance, so 10 * 10 gives a strength of 1 at
    // the middle of the scene.
    EXPECT_EQ(sun.intensity, 100); // the middle of the scene (the origin) is 10 away
    const tinygltf::Light& spot = c.model.lights[1];
    EXPECT_EQ(spot.type, "spot");
    // The scene gives the full width of the cone and glTF wants the half in radians: 30 degrees
    // becomes 15, kPi / 12, and 60 becomes 30, kPi / 6.
    EXPECT_NEAR(spot.spot.innerConeAngle, kPi / 12, 1e-12);
    EXPECT_NEAR(spot.spot.outerConeAngle, kPi / 6, 1e-12);
    ExpectNear(Turned(c.model.nodes[1].rotation, {0, 0, -1}), {0, -1, 0});
    // A light that is off stays in the model with no strength.
    EXPECT_EQ(c.model.lights[2].intensity, 0);
    for (size_t i = 0; i < 3; i++)
        EXPECT_EQ(c.model.nodes[i].extensions.at("KHR_lights_punctual").Get("light").Get<int>(),
                  int(i));
    const tinygltf::Value& ambient = c.model.scenes[0].extras.Get("ambientColor");
    // Ambient light goes to the scene's extras, as core glTF has no such light. It keeps the
    // scene's number: made linear, 0.75 would be about 0.5225.
    EXPECT_EQ(ambient.Get(2).Get<double>(), 0.75);
    EXPECT_EQ(c.model.asset.generator, "KORVEXA 2.0");
}

TEST(GltfRun, options_before_the_names) {
    struct Case {
        std::vector<const char*> words;
        int taken;
        bool glb, gltf;
    };
    // The count taken includes the "--" that ends the options, so the names begin at that index.
    // After "--", or after the first name, even "--glb" is a name.
    const std::vector<Case> cases = {
        {{"SHIP"}, 0, false, false},
        {{"--glb", "SHIP"}, 1, true, false},
        {{"--gltf", "--glb", "A", "B"}, 2, true, true},
        {{"--glb", "--", "--gltf"}, 2, true, false},
        {{"--", "--glb"}, 1, false, false},
        {{"SHIP", "--glb"}, 0, false, false},
        {{}, 0, false, false},
    };
    for (const Case& c : cases) {
        OutputForms forms;
        // For the empty case data() may be null, so a count of 0 must be enough to keep the words
        // from being read.
        EXPECT_EQ(TakeOutputOptions(int(c.words.size()), c.words.data(), forms), c.taken);
        EXPECT_EQ(forms.glb, c.glb);
        EXPECT_EQ(forms.gltf, c.gltf);
    }
}

// A run writes its files whole or not at all, never onto what it reads, and keeps the world
// run's console and status.
TEST(GltfRun, keeps_the_world_runs_promises) {
    TempDir dir;
    const std::string sample = std::string(KORVEXA_SOURCE_DIR) + "/examples/";
    for (const char* name : {"SHIP.ASC", "SHIP.LST", "MATERIAL.DEF", "sailcloth.gif"})
        WriteBytes(name, ReadBytes(sample + name));
    const WholeRun both = RunEach({"--glb", "--gltf", "SHIP"}, dir.path().c_str());
    EXPECT_EQ(both.status, 0) << both.notes;
    EXPECT_NE(both.console.find("WRITING SHIP.GLB"), std::string::npos);
    EXPECT_NE(both.console.find(" Processing: Sail Vertices:4 Faces:2"), std::string::npos);
    EXPECT_NE(both.console.find("Converting succeed."), std::string::npos);
    // The four inputs and four outputs, with no world file and no work file. The list is in byte
    // order: "-" before "." and capitals before small letters.
    EXPECT_EQ(Entries("."), (std::vector<std::string>{"MATERIAL.DEF", "SHIP-SAILCLOTH.PNG",
                                                      "SHIP.ASC", "SHIP.BIN", "SHIP.GLB",
                                                      "SHIP.GLTF", "SHIP.LST", "sailcloth.gif"}));
    // The links inside the glTF must match the names on disk letter for letter, or the model would
    // not open where case counts.
    EXPECT_NE(ReadBytes("SHIP.GLTF").find("\"uri\": \"SHIP.BIN\""), std::string::npos);
    EXPECT_NE(ReadBytes("SHIP.GLTF").find("\"uri\": \"SHIP-SAILCLOTH.PNG\""), std::string::npos);

    // Several names: each run in turn, the highest status.
    const WholeRun several = RunEach({"--glb", "SHIP", "NONE"}, dir.path().c_str());
    // SHIP converts and NONE has no scene; the success of the first must not hide the failure of
    // the second.
    EXPECT_EQ(several.status, kRunNotStarted);
    EXPECT_NE(several.console.find("NONE.ASC is not found !"), std::string::npos);
#ifndef _WIN32
    // A GLB that is one more name of the scene: the run fails and the scene stays.
    const std::string scene = ReadBytes("SHIP.ASC");
    // The earlier GLB has to go first, because link fails when the new name exists.
    ASSERT_EQ(std::remove("SHIP.GLB"), 0);
    // A hard link: the two names differ but lead to the same bytes, so comparing names cannot tell
    // that writing the GLB would destroy the scene.
    ASSERT_EQ(link("SHIP.ASC", "SHIP.GLB"), 0);
    const WholeRun onto = RunEach({"--glb", "SHIP"}, dir.path().c_str());
    EXPECT_EQ(onto.status, kRunFailed);
    EXPECT_NE(onto.console.find("Converting failed !"), std::string::npos);
    EXPECT_NE(onto.notes.find("it is the same file as"), std::string::npos) << onto.notes;
    EXPECT_EQ(ReadBytes("SHIP.ASC"), scene);
    // Still eight: the four inputs, the BIN, GLTF and PNG of the first run, and the link in the
    // GLB's place.
    EXPECT_EQ(Entries(".").size(), 8u); // nothing left under a name of the run's own
#endif
}

} // namespace
