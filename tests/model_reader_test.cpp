// The reader of the whole scene: the line forms of real exports and what it warns of.
#include "model/scene_model.h"
#include "tests/support.h"

#include <gtest/gtest.h>

#include <charconv>
#include <cstdio>
#include <cstring>
#include <memory>
#include <random>
#include <string>
#include <vector>

namespace {

// Checks the scene reader by writing short scene texts to a scratch folder, reading them back
// through a LineFile and comparing the model and the warnings that come out. ReadScene does that
// round trip and hands both results over as one Read, while Joined builds the text from lines with
// a chosen line end. Two tests skip the file and call ReadNumber directly, once against a table
// and once against the standard library's parser. The rest state what a text must give, or read
// two spellings of one scene and require equal results.
struct Read {
    SceneModel model;
    std::vector<ModelWarning> warnings;
};

// Goes through the same open, read and close as a real file, so line ends and end of file are
// tested along with the parsing. S.ASC is named without a folder, so the scratch folder has to be
// in place before the write and last until the close.
Read ReadScene(const std::string& text) {
    TempDir dir;
    WriteBytes("S.ASC", text);
    IoStatus io;
    // The LineFile reports through io, which is read again after the close, so io has to be
    // declared first and outlive the file.
    auto in = std::make_unique<LineFile>(io);
    OpenForReading(*in, "S.ASC");
    Read r;
    ReadSceneModel(*in, r.model, r.warnings);
    CloseLineFile(*in);
    // Looked at after the close, so a code left by the close shows as well. It cannot be an
    // ASSERT_: those return without a value, and this function has to return a Read.
    EXPECT_EQ(io.code, 0);
    return r;
}

// The end follows the last line too: {"a", "b"} with "\r\n" gives "a\r\nb\r\n". No lines give an
// empty text.
std::string Joined(const std::vector<std::string>& lines, const std::string& end) {
    std::string text;
    for (const std::string& line : lines) text += line + end;
    return text;
}

TEST(ModelReader, numbers_read_exactly) {
    struct Case {
        const char* text;
        // What ReadNumber must return: whether a number stands at the start of the text, not
        // whether the whole text is one. "   7 degrees" counts, with its leading blanks skipped.
        bool number;
        double value;
    };
    // One sign at most is taken, so "+3" reads but "+-1" and "--1" do not. A digit must stand on
    // one side of the point: ".5" reads, "." does not, and "e5" has an exponent with nothing
    // before it.
    const std::vector<Case> cases = {
        {"1", true, 1},          {"-2.5", true, -2.5},      {"+3", true, 3},
        {".5", true, 0.5},       {"-.25", true, -0.25},     {"1e3", true, 1000},
        {"2.5E-2", true, 0.025}, {"   7 degrees", true, 7}, {"0.1", true, 0.1},
        {"", false, 0},          {"abc", false, 0},         {"+-1", false, 0},
        {"--1", false, 0},       {"-", false, 0},           {".", false, 0},
        {"e5", false, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.text);
        double value = 0;
        const char* end = nullptr;
        const std::string text = c.text;
        EXPECT_EQ(ReadNumber(text.data(), text.data() + text.size(), value, &end), c.number);
        // A refused text is judged by the return value alone; what it leaves in value is not
        // checked, and the zeros in the table are only fillers.
        if (c.number) {
            EXPECT_EQ(value, c.value); // exactly: 0.1 is the double nearest 0.1
        }
    }
}

// Plain decimals are read without the library's parser: the same value to the bit and the same
// end as the parser gives, at the edges of that path (15 and 16 digits, a point with nothing
// after it, an exponent, a second point) and over many random decimals.
TEST(ModelReader, numbers_as_the_library_reads_them) {
#ifndef _LIBCPP_VERSION // the web build's library has no from_chars for floating point
    // 9007199254740993 is 2^53 + 1, halfway between two doubles, so it shows wrong rounding. "2e"
    // has an exponent without digits, which must be left unread, and "-0" must keep its sign.
    std::vector<std::string> texts = {
        "0",
        "-0",
        "7:",
        "123456789012345",
        "1234567890123456",
        "1.",
        "-1.e3",
        "1.5.2",
        "2e",
        "00012.50",
        "-336.643348",
        "5 6",
        "2e5",
        "0.0000000001",
        ".25:",
        "999999999999999.5",
        "12345678901234567890",
        "9007199254740993",
        ".123456789012345",
        "0.1234567890123456",
    };
    // The seed is fixed, so one build makes the same texts on each run and a failing text can be
    // met again.
    std::mt19937_64 random(1);
    for (int i = 0; i < 100000; i++) {
        char text[64];
        // The remainder is 0 to 2000000000 and is made signed before the subtraction, as an
        // unsigned difference would wrap below zero. That gives -1000000000 to 1000000000, divided
        // by 1 to 1000.
        const double value =
            double(int64_t(random() % 2000000001) - 1000000000) / double(1 + random() % 1000);
        // With 0 to 16 decimals and up to 10 whole digits the texts fall on both sides of the 15
        // and 16 digit edge. The longest has a sign, 10 digits, a point and 16 decimals: 28
        // characters, well inside the 64.
        std::snprintf(text, sizeof text, "%.*f", int(random() % 17), value);
        texts.push_back(text);
    }
    // Texts added here must start with a minus, a digit or a point, since from_chars takes neither
    // leading blanks nor a plus.
    for (const std::string& text : texts) {
        SCOPED_TRACE(text);
        const char *const from = text.data(), *const stop = from + text.size();
        // Used as 0 or 1 to step over the minus; the sign is put back on expected after the parse.
        // For "-0" that negates 0 into minus zero.
        const bool negative = text[0] == '-';
        double expected = 0;
        const std::from_chars_result parsed = std::from_chars(from + negative, stop, expected);
        if (negative) expected = -expected;
        double value = 0;
        const char* end = nullptr;
        // Fatal, because end starts as null and the comparison of ends below means something only
        // once a number was read.
        ASSERT_TRUE(ReadNumber(from, stop, value, &end));
        // Compares the bytes because == holds 0 and -0 equal and would miss a lost sign.
        EXPECT_EQ(std::memcmp(&value, &expected, sizeof value), 0) << value << " " << expected;
        // Both ends count from the start of the text, the minus included: 3 for "1.5.2", where the
        // second point stops the number, and 1 for "2e".
        EXPECT_EQ(end - from, parsed.ptr - from);
    }
#endif
}

// One scene with every kind of line, as a 3D Studio export writes them, read with each line end.
const std::vector<std::string> kWholeScene = {
    "Ambient light color: Red=0.3 Green=0.25 Blue=.2",
    "",
    "Named object: \"Camera01\"",
    "Camera (36.10294mm)",
    "Position:  X:83.5 Y:-196.25 Z:-21",
    "Target:  X:97 Y:-13 Z:1.75",
    "Bank angle: 12.5 degrees",
    "Near 2 Far 1000",
    "",
    "Named object: \"Sun\"",
    "Direct light",
    "Position:  X:-60 Y:-60 Z:90",
    "Light color:  Red=1 Green=1 Blue=0.9",
    "",
    "Named object: \"Spot01\"",
    "Direct light",
    "Position:  X:0 Y:0 Z:100",
    "Light color:  Red=0.5 Green=0.6 Blue=0.7",
    "Spotlight to:  X:0 Y:0 Z:0",
    "Hotspot size: 30 degrees  Falloff size: 45 degrees",
    "Light is off",
    "",
    "Named object: \"Panel\"",
    "Tri-mesh, Vertices: 4     Faces: 2",
    "Mapped",
    "Vertex list:",
    "Vertex 0:  X:0.0     Y:0.0     Z:0.0     U:0.0     V:0.0",
    "Vertex 1:  X:4.0     Y:0.0     Z:0.0     U:1.0     V:0.0   ",
    "",
    "",
    "                                     Page 2",
    "",
    "",
    "",
    "Vertex 2:  X: 4.0     Y: 3.0     Z: -1e-1     U:1.0     V:1.0",
    "Vertex 3:  X:-.5     Y:+3.0     Z:0.0     U:0.0     V:.75",
    "Face list:",
    "Face 0:    A:0 B:1 C:2 AB:1 BC:1 CA:0",
    "Material:\"Red plastic\"",
    "Smoothing:  1, 5",
    "Face 1:    A:0 B:2 C:3 AB:0 BC:1 CA:1",
    "Material:\"Glass\"",
    "Smoothing:  32",
};

TEST(ModelReader, every_line_form_with_every_line_end) {
    for (const char* end : {"\r\n", "\n", "\r"}) {
        // For "\r" alone end[1] is the string's closing zero, which tells it from "\r\n".
        SCOPED_TRACE(end[0] == '\n' ? "LF" : end[1] ? "CR LF" : "CR");
        const Read r = ReadScene(Joined(kWholeScene, end));
        // The message is built only when the check fails, that is when there is a warning, so
        // warnings[0] exists whenever it is read.
        EXPECT_TRUE(r.warnings.empty()) << r.warnings[0].line << ": " << r.warnings[0].text;
        const SceneModel& m = r.model;
        EXPECT_TRUE(m.hasAmbient);
        EXPECT_EQ(m.ambient.z, 0.2);

        ASSERT_EQ(m.cameras.size(), 1u);
        const ModelCamera& camera = m.cameras[0];
        EXPECT_EQ(camera.name, "Camera01");
        EXPECT_EQ(camera.lens, 36.10294);
        EXPECT_EQ(camera.position.y, -196.25);
        EXPECT_EQ(camera.target.z, 1.75);
        EXPECT_EQ(camera.bank, 12.5);
        EXPECT_TRUE(camera.hasRange);
        EXPECT_EQ(camera.nearPlane, 2);
        EXPECT_EQ(camera.farPlane, 1000);

        ASSERT_EQ(m.lights.size(), 2u);
        EXPECT_FALSE(m.lights[0].spot);
        EXPECT_FALSE(m.lights[0].off);
        EXPECT_EQ(m.lights[0].colour.z, 0.9);
        // Both lights open with "Direct light"; what makes this one a spot is its "Spotlight to:"
        // line, which Sun lacks.
        const ModelLight& spot = m.lights[1];
        EXPECT_TRUE(spot.spot);
        EXPECT_TRUE(spot.off);
        EXPECT_EQ(spot.position.z, 100);
        EXPECT_EQ(spot.hotspot, 30);
        EXPECT_EQ(spot.falloff, 45);
        EXPECT_EQ(spot.colour.y, 0.6);

        ASSERT_EQ(m.meshes.size(), 1u);
        const ModelMesh& mesh = m.meshes[0];
        EXPECT_EQ(mesh.name, "Panel");
        // Blank lines and a "Page 2" line stand between vertices 1 and 2. Four positions and no
        // warning show that a page break does not end the vertex list.
        ASSERT_EQ(mesh.positions.size(), 4u);
        EXPECT_EQ(mesh.positions[2].z, -0.1);
        EXPECT_EQ(mesh.positions[3].x, -0.5);
        EXPECT_EQ(mesh.positions[3].y, 3);
        // Flat pairs, u then v, in vertex order: vertex 3 with U:0.0 V:.75 fills places 6 and 7.
        EXPECT_EQ(mesh.uvs, (std::vector<double>{0, 0, 1, 0, 1, 1, 0, 0.75}));
        ASSERT_EQ(mesh.faces.size(), 2u);
        EXPECT_EQ(mesh.faces[1].a, 0u);
        EXPECT_EQ(mesh.faces[1].c, 3u);
        // AB counts 1, BC 2 and CA 4. Face 0 has AB and BC, so 3; face 1 has BC and CA, so 6.
        EXPECT_EQ(mesh.faces[0].edges, 3);
        EXPECT_EQ(mesh.faces[1].edges, 6);
        // Smoothing group n is bit n - 1: groups 1 and 5 set bits 0 and 4, and group 32 takes the
        // top bit of 32.
        EXPECT_EQ(mesh.faces[0].groups, (1u << 0) | (1u << 4));
        EXPECT_EQ(mesh.faces[1].groups, 1u << 31);
        // Names are kept in the order the faces bring them, and a face holds the index of its name
        // here.
        EXPECT_EQ(m.materials, (std::vector<std::string>{"Red plastic", "Glass"}));
        EXPECT_EQ(mesh.faces[0].material, 0);
        EXPECT_EQ(mesh.faces[1].material, 1);
    }
}

// What the reader cannot use: a warning naming the line, and the mesh without what was wrong.
TEST(ModelReader, warnings_name_the_line_and_what_was_done) {
    struct Case {
        const char* what;
        std::vector<std::string> lines;
        // Counted from 1 over the whole text. A warning about a whole object carries the line of
        // its "Named object:".
        uint32_t line;
        // A part of the warning is enough, so the reader may put more text around it.
        const char* says;
        size_t faces; // of the first mesh
    };
    const std::vector<std::string> head = {"Named object: \"Box\"",
                                           "Tri-mesh, Vertices: 3 Faces: 2",
                                           "Vertex 0:  X:0 Y:0 Z:0", "Vertex 1:  X:1 Y:0 Z:0"};
    auto with = [&](std::vector<std::string> rest) {
        std::vector<std::string> lines = head;
        lines.insert(lines.end(), rest.begin(), rest.end());
        return lines;
    };
    const std::vector<Case> cases = {
        {"a face past the vertices",
         with({"Vertex 2:  X:0 Y:1 Z:0", "Face 0:  A:0 B:1 C:2 AB:1 BC:1 CA:1",
               "Face 1:  A:0 B:1 C:3 AB:1 BC:1 CA:1"}),
         1, "1 faces name a vertex past its 3: they are left out", 1},
        {"counts that disagree with the lists", with({"Face 0:  A:0 B:1 C:1 AB:1 BC:1 CA:1"}), 1,
         "declares 3 vertices and 2 faces but holds 2 and 1", 1},
        {"a malformed coordinate",
         with({"Vertex 2:  X:0 Y:1.2.3 Z:0", "Face 0:  A:0 B:1 C:2 AB:1 BC:1 CA:1",
               "Face 1:  A:0 B:1 C:1 AB:1 BC:1 CA:1"}),
         5, "cannot read the Y: of a vertex of \"Box\"", 1},
        {"a malformed index",
         with({"Vertex 2:  X:0 Y:1 Z:0", "Face 0:  A:0 B:x C:2 AB:1 BC:1 CA:1",
               "Face 1:  A:0 B:1 C:2 AB:1 BC:1 CA:1"}),
         6, "cannot read the B: of a face of \"Box\": the face is left out", 1},
        {"a smoothing group past 32",
         with({"Vertex 2:  X:0 Y:1 Z:0", "Face 0:  A:0 B:1 C:2 AB:1 BC:1 CA:1", "Smoothing:  1, 33",
               "Face 1:  A:0 B:1 C:2 AB:1 BC:1 CA:1"}),
         7, "cannot read the smoothing groups of a face of \"Box\": the face is flat", 2},
        {"an object of no known kind",
         {"Named object: \"Thing\"", "Something else", "Named object: \"Box\"",
          "Tri-mesh, Vertices: 3 Faces: 1", "Vertex 0:  X:0 Y:0 Z:0", "Vertex 1:  X:1 Y:0 Z:0",
          "Vertex 2:  X:0 Y:1 Z:0", "Face 0:  A:0 B:1 C:2 AB:1 BC:1 CA:1"},
         1,
         "the object \"Thing\" is of no known kind: it is left out",
         1},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        const Read r = ReadScene(Joined(c.lines, "\r\n"));
        // One warning with both the line and the text is enough; others may stand beside it, as a
        // bad line can also upset the counts.
        bool told = false;
        for (const ModelWarning& w : r.warnings)
            told = told || (w.line == c.line && w.text.find(c.says) != std::string::npos);
        EXPECT_TRUE(told) << (r.warnings.empty()
                                  ? "no warning"
                                  : std::to_string(r.warnings[0].line) + ": " + r.warnings[0].text);
        // Fatal, since meshes[0] is read next. In the last case it is Box, because Thing leaves no
        // mesh.
        ASSERT_FALSE(r.model.meshes.empty());
        EXPECT_EQ(r.model.meshes[0].faces.size(), c.faces);
    }
}

// The mesh lines as 3D Studio writes them are read on a path of their own: each must give what
// the same line spelled otherwise (case, commas) gives, the bad ones their warnings too.
TEST(ModelReader, plain_mesh_lines_read_as_their_other_spellings) {
    // Left the plain spelling, right the other. The pairs match line for line, which keeps the
    // line numbers of the two scenes equal for the comparison of warnings. 4294967296 is 2^32,
    // which would wrap to a valid 0 if it were cut to 32 bits.
    const std::vector<std::pair<std::string, std::string>> lines = {
        {"Vertex 0:  X:1.5     Y:-2     Z:3e1     U:0.25     V:1",
         "vertex 0: x:1.5, y:-2, z:3e1, u:0.25, v:1"},
        {"Vertex 1:  X:-0.1     Y:.5     Z:7", "VERTEX 1: X:-0.1 Y:.5 Z:7,"},
        {"Vertex 2:  X:4     Y:zz     Z:0", "vertex 2: x:4 y:zz z:0"},
        {"Vertex 3:  X:4     Y:1     Z:0     U:1", "vertex 3: x:4 y:1 z:0 u:1"},
        {"Face 0:    A:0 B:1 C:3 AB:1 BC:0 CA:1", "face 0: a:0, b:1, c:3, ab:1, bc:0, ca:1"},
        {"Material:\"Red_1\"", "MATERIAL:\"Red_1\""},
        {"Smoothing:  1, 3 32", "SMOOTHING: 1, 3 32"},
        {"Face 1:    A:1 B:3 C:0 AB:0 BC:2 CA:0", "FACE 1: A:1 B:3 C:0 AB:0, BC:2 CA:0"},
        {"Material:\"Blue\"", "material:\"Blue\""},
        {"Smoothing:  33", "smoothing: 33"},
        {"Face 2:    A:0 B:1 C:1.5 AB:1 BC:1 CA:1", "face 2: a:0 b:1 c:1.5 ab:1 bc:1 ca:1"},
        {"Material:\"Red_1\"", "Material: \"Red_1\""},
        {"Face 3:    A:3 B:2 C:1 AB:0 BC:0 CA:0", "face 3: a:3 b:2 c:1 ab:0 bc:0 ca:0"},
        {"Material:\"Red_1\"", "material:\"Red_1\""},
        {"Smoothing:", "smoothing:"},
        {"Face 4:    A:4294967296 B:1 C:0 AB:1 BC:1 CA:1",
         "face 4: a:4294967296 b:1 c:0 ab:1 bc:1 ca:1"},
    };
    std::string plain = "Named object: \"M\"\nTri-mesh, Vertices: 4     Faces: 4\n", other = plain;
    for (const auto& [p, o] : lines) plain += p + "\n", other += o + "\n";
    const Read a = ReadScene(plain), b = ReadScene(other);
    ASSERT_EQ(a.model.meshes.size(), 1u);
    ASSERT_EQ(b.model.meshes.size(), 1u);
    const ModelMesh &ma = a.model.meshes[0], &mb = b.model.meshes[0];
    // Vertex 2 has an unreadable Y but still takes its place; without it, index 3 would no longer
    // mean Vertex 3.
    ASSERT_EQ(ma.positions.size(), 4u);
    ASSERT_EQ(mb.positions.size(), 4u);
    for (size_t v = 0; v < 4; v++) {
        SCOPED_TRACE(v);
        EXPECT_EQ(ma.positions[v].x, mb.positions[v].x);
        EXPECT_EQ(ma.positions[v].y, mb.positions[v].y);
        EXPECT_EQ(ma.positions[v].z, mb.positions[v].z);
    }
    EXPECT_EQ(ma.uvs, mb.uvs);
    // Vertex 3 gives U:1 without a V and gets 0, 0, the same as a vertex with neither: half a pair
    // is not kept.
    EXPECT_EQ(ma.uvs, (std::vector<double>{0.25, 1, 0, 0, 0, 0, 0, 0}));
    // The face on the unread vertex 2 and those of C:1.5 and A:2^32 are not.
    ASSERT_EQ(ma.faces.size(), 2u);
    ASSERT_EQ(mb.faces.size(), 2u);
    for (size_t f = 0; f < 2; f++) {
        SCOPED_TRACE(f);
        EXPECT_EQ(ma.faces[f].a, mb.faces[f].a);
        EXPECT_EQ(ma.faces[f].b, mb.faces[f].b);
        EXPECT_EQ(ma.faces[f].c, mb.faces[f].c);
        EXPECT_EQ(ma.faces[f].edges, mb.faces[f].edges);
        EXPECT_EQ(ma.faces[f].material, mb.faces[f].material);
        EXPECT_EQ(ma.faces[f].groups, mb.faces[f].groups);
    }
    // AB:1 and CA:1 give 1 + 4. On the next face BC:2 sets the BC bit just as a 1 would, giving 2.
    EXPECT_EQ(ma.faces[0].edges, 5);
    EXPECT_EQ(ma.faces[0].groups, (1u << 0) | (1u << 2) | (1u << 31));
    EXPECT_EQ(ma.faces[1].edges, 2);
    // Smoothing group 33 is out of range, so the face stays but belongs to no group.
    EXPECT_EQ(ma.faces[1].groups, 0u);
    EXPECT_EQ(a.model.materials, b.model.materials);
    // Red_1 is named by several faces but listed once.
    EXPECT_EQ(a.model.materials, (std::vector<std::string>{"Red_1", "Blue"}));
    // Fatal, because the loop below indexes both lists by the first one's size.
    ASSERT_EQ(a.warnings.size(), b.warnings.size());
    for (size_t i = 0; i < a.warnings.size(); i++) {
        EXPECT_EQ(a.warnings[i].line, b.warnings[i].line);
        EXPECT_EQ(a.warnings[i].text, b.warnings[i].text);
    }
}

} // namespace
