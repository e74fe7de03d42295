// Phase 1 on its own: the scan and its dispatch, the world header, named objects and the mesh
// blocks, as the world and the console stand when phase 1 returns.
#include "scene/world_header_writer.h"
#include "tests/world_texts.h"

#include <gtest/gtest.h>

#include <set>
#include <string>
#include <vector>

namespace {

// A scene case: the scene's lines, and the world and console that phase 1 leaves. A scene that
// ends inside a list fails phase 1 and leaves no world.
struct SceneCase {
    const char* name;
    // The whole text of SHIP.ASC, line ends included, as it is written to disk.
    std::string scene;
    // Compared byte for byte with what phase 1 leaves. A case that ends inside a list gives ""
    // here.
    std::string world;
    // The progress texts in the order the objects are met. They are expected even when the phase
    // fails later, as the counts are shown before the lists are read.
    std::string console;
    // Left out by the cases that succeed. When true, the status must be nonzero and SHIP.WRL must
    // be absent from the folder.
    bool endsInsideAList = false;
};

// Each case runs in a scratch folder of its own, so a world left by one case cannot turn up in the
// folder listing of the next.
void ExpectPhase1(const std::vector<SceneCase>& cases) {
    for (const SceneCase& c : cases) {
        SCOPED_TRACE(c.name);
        TempDir dir;
        WriteBytes("SHIP.ASC", c.scene);
        // Takes no name, so the scene has to be written as SHIP.ASC beforehand.
        const Phase1Result r = RunPhase1();
        // Only failed or not is compared; which status a failure gives is not pinned down here.
        EXPECT_EQ(r.status != 0, c.endsInsideAList);
        EXPECT_EQ(r.world, c.world);
        EXPECT_EQ(r.console, c.console);
        // The whole set is compared, so a forgotten work file fails the case just as a missing
        // world does.
        std::set<std::string> entries = {"SHIP.ASC", "SHIP.WRL"};
        if (c.endsInsideAList) entries.erase("SHIP.WRL");
        EXPECT_EQ(FolderEntries(), entries) << "nothing else, no world half made";
    }
}

// Ends in a bare "\r", so on a console the next object's text overwrites this one. The counts are
// strings holding the numbers as phase 1 took them: a count that could not be used shows as "0".
// The name is passed in capitals, as phase 1 prints it.
std::string Processing(const std::string& name, const std::string& vertices,
                       const std::string& faces) {
    return " Processing: " + name + " Vertices:" + vertices + " Faces:" + faces + "\r";
}

// The smallest mesh: one vertex, one face, and the lines phase 1 makes of them.
const std::vector<std::string> kOneVertex = {
    "Tri-mesh, Vertices: 1     Faces: 1", "Vertex 0:  X:1 Y:2 Z:3", "Face 0:    A:0 B:0 C:0 AB:1"};
// A value runs from its key to the next key, so X gives "1 " with its blank, and one more blank
// joins it to Y: hence two between the numbers. The last entry of a list ends in "]" where the
// others have a comma.
const std::vector<std::string> kOnePoint = {"    1  2  3]"};
// The same rule puts a blank before each comma: "A:0 B:" gives "0 ". The -1 closes the face.
const std::vector<std::string> kOneIndex = {"    0 , 0 , 0 , -1]"};

// Four lines in all: the name as a scene spells it, then the three of kOneVertex. It holds no
// ambient line, so the material expected depends on what stands before it.
std::string Small(const std::string& name) {
    std::vector<std::string> lines = {"Named object: \"" + name + "\""};
    lines.insert(lines.end(), kOneVertex.begin(), kOneVertex.end());
    return Lines(lines);
}

// The name goes in as the world has it, in capitals: Small("Box") pairs with SmallBlock("BOX",
// ...). The material line is " " when no ambient line came before.
std::string SmallBlock(const std::string& name, const std::string& materialLine) {
    return Block(name, {materialLine}, kOnePoint, kOneIndex);
}

// Calls WorldMaterialOf directly, without a scan, so the lines are given already in capitals. Each
// colour value runs from its key to the next key in the order red, green, blue, or to the line's
// end if that key does not follow.
TEST(SceneScan, world_material_of_the_ambient_line) {
    // The formula for the cases that only test where the cut falls.
    auto material = [](const std::string& t) {
        // The three values joined, t, go in three times around 105 fixed characters, and the
        // result is cut to 255. So t may have 50 characters, 48 of values and 2 joining blanks,
        // before the closing brace is lost.
        return (" Material { ambientColor " + t + " diffuseColor " + t + " specularColor " + t +
                " emissiveColor 0 0 0 shininess 0.2 transparency 0 }")
            .substr(0, 255);
    };
    // 40 characters. With its blank, "0.1 " and "0.1" the values come to 41 + 4 + 3 = 48, the most
    // that fits.
    const std::string longRed = "0." + std::string(38, '1');
    struct Case {
        const char* name;
        std::string line;
        std::string material;
    };
    // In the case of the other order GREEN= stands before RED=, so red runs to the end, "0.2
    // BLUE=0.3". Green stops at BLUE= with "0.1 RED=0.2 ", and blue is "0.3". A blank at the
    // line's end does not reach the blue value.
    const std::vector<Case> cases = {
        {"three_values", "AMBIENT LIGHT COLOR: RED=0.3 GREEN=0.3 BLUE=0.3",
         " Material { ambientColor 0.3  0.3  0.3 diffuseColor 0.3  0.3  0.3 specularColor 0.3  "
         "0.3  0.3 emissiveColor 0 0 0 shininess 0.2 transparency 0 }"},
        {"no_keys", "AMBIENT LIGHT COLOR",
         " Material { ambientColor    diffuseColor    specularColor    emissiveColor 0 0 0 "
         "shininess 0.2 transparency 0 }"},
        {"space_at_the_end", "AMBIENT LIGHT COLOR: RED=0.3 GREEN=0.3 BLUE=0.3 ",
         material("0.3  0.3  0.3")},
        {"other_order_cuts_elsewhere", "AMBIENT LIGHT COLOR: GREEN=0.1 RED=0.2 BLUE=0.3",
         material("0.2 BLUE=0.3 0.1 RED=0.2  0.3")},
        {"values_of_48_keep_the_brace",
         "AMBIENT LIGHT COLOR: RED=" + longRed + " GREEN=0.1 BLUE=0.1",
         material(longRed + "  0.1  0.1")},
        {"values_of_49_lose_the_brace",
         "AMBIENT LIGHT COLOR: RED=" + longRed + "1 GREEN=0.1 BLUE=0.1",
         material(longRed + "1  0.1  0.1")},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // Compared by length, so that a cut text is seen with exactly the characters it kept.
        const ShortText made = WorldMaterialOf(ShortText(c.line.c_str()));
        EXPECT_EQ(std::string(made.data, made.len), c.material);
    }
    // These sizes check the table itself, not the code: they make sure the cases sit on the edge.
    // 105 + 3 * 13 is 144, 105 + 3 * 2 is 111, and 105 + 3 * 50 is 255. One more character per
    // value set makes 258, and the cut takes the last three, the brace among them.
    EXPECT_EQ(cases[0].material.size(), 144u);
    EXPECT_EQ(cases[1].material.size(), 111u);
    EXPECT_EQ(cases[4].material.size(), 255u);
    EXPECT_EQ(cases[4].material.back(), '}');
    EXPECT_EQ(cases[5].material.size(), 255u);
    EXPECT_NE(cases[5].material.back(), '}');
}

// After a name the scan reads on for the line that tells the kind, and a "Named object:" line met
// on the way is passed over: "Second" is lost and its mesh becomes FIRST. The kind comes from
// those lines, not from the name, so the mesh called Camera02 is converted while Camera01 is
// skipped.
TEST(SceneScan, lines_that_open_sections) {
    const std::string header = Lines({kAmbientLine});
    const std::string box = Processing("BOX", "1", "1");
    // In the point list case Box declares 2 vertices and has 1. The list passes over the face and
    // Cone's heading until it finds the vertex 4 5 6, and the face list then takes Cone's face, 0
    // 1 2. A name without a blank before its quote comes out empty.
    const std::vector<SceneCase> cases = {
        // The header opens every world, whatever comes first; each ambient line gives the objects
        // after it its material, and no ambient line gives the empty one.
        {"empty_scene", "", WorldHeader() + kEndOfWorld, ""},
        {"lines_without_sections",
         Lines({"3D Studio ASCII export", "Named object: \"Camera01\"",
                "Camera (100.000000mm lens)"}),
         WorldHeader() + kEndOfWorld, ""},
        {"named_objects_before_the_ambient_line", Small("Box") + Small("Sail") + header,
         WorldHeader() + SmallBlock("BOX", " ") + SmallBlock("SAIL", " ") + kEndOfWorld,
         box + Processing("SAIL", "1", "1")},
        {"second_ambient_line_gives_later_objects_its_material",
         header + Small("Box") + Lines({"Ambient light color: Red=1 Green=0 Blue=0"}) +
             Small("Cone"),
         WorldHeader() + SmallBlock("BOX", kWorldMaterialLine) +
             SmallBlock("CONE", "  Material { ambientColor 1  0  0 diffuseColor 1  0  0 "
                                "specularColor 1  0  0 emissiveColor 0 0 0 shininess 0.2 "
                                "transparency 0 }") +
             kEndOfWorld,
         box + Processing("CONE", "1", "1")},
        {"keys_in_any_case",
         Lines({"aMBIENT lIGHT cOLOR: red=0.5 green=0.6 blue=0.7", "named object: \"box\"",
                "tri-mesh, vertices: 1 faces: 1", "vertex 0: x:1 y:2 z:3",
                "face 0: a:0 b:0 c:0 ab:1"}),
         WorldHeader() +
             SmallBlock("BOX", "  Material { ambientColor 0.5  0.6  0.7 diffuseColor 0.5  0.6  "
                               "0.7 specularColor 0.5  0.6  0.7 emissiveColor 0 0 0 shininess "
                               "0.2 transparency 0 }") +
             kEndOfWorld,
         box},
        {"ambient_and_named_object_in_one_line",
         Lines({kAmbientLine + " Named object: \"Box\""}) +
             Lines({kOneVertex[0], kOneVertex[1], kOneVertex[2]}),
         WorldHeader() + kEndOfWorld, ""},
        {"named_object_swallowed_by_the_kind_search",
         header + Lines({"Named object: \"First\""}) + Small("Second"),
         WorldHeader() + SmallBlock("FIRST", kWorldMaterialLine) + kEndOfWorld,
         Processing("FIRST", "1", "1")},
        {"named_object_swallowed_by_the_point_list",
         header + Lines({"Named object: \"Box\"", "Tri-mesh, Vertices: 2 Faces: 1",
                         "Vertex 0:  X:1 Y:2 Z:3", "Face 0:    A:0 B:0 C:0 AB:1",
                         "Named object: \"Cone\"", "Tri-mesh, Vertices: 1 Faces: 1",
                         "Vertex 0:  X:4 Y:5 Z:6", "Face 0:    A:0 B:1 C:2 AB:1"}),
         WorldHeader() +
             Block("BOX", {kWorldMaterialLine}, {"    1  2  3,", "    4  5  6]"},
                   {"    0 , 1 , 2 , -1]"}) +
             kEndOfWorld,
         Processing("BOX", "2", "1")},
        {"empty_object_name",
         header + Lines({"Named object:\"Box\""}) +
             Lines({kOneVertex[0], kOneVertex[1], kOneVertex[2]}),
         WorldHeader() + SmallBlock("", kWorldMaterialLine) + kEndOfWorld,
         Processing("", "1", "1")},
        {"cameras_and_lights_skipped",
         header +
             Lines({"Named object: \"Camera01\"", "Camera (100.000000mm lens)",
                    "Position:  X:0.0 Y:-120.0 Z:40.0", "Named object: \"Light01\"", "Direct light",
                    "Position:  X:1 Y:2 Z:3"}) +
             Small("Camera02"),
         WorldHeader() + SmallBlock("CAMERA02", kWorldMaterialLine) + kEndOfWorld,
         Processing("CAMERA02", "1", "1")},
        {"named_object_as_the_last_line_is_dropped",
         header + Small("Box") + Lines({"Named object: \"Last\""}),
         WorldHeader() + SmallBlock("BOX", kWorldMaterialLine) + kEndOfWorld, box},
    };
    ExpectPhase1(cases);
}

// A list ends when the number of entries taken equals the declared count, tested after each line
// read. This is why a count of 0 still uses up one line, and why a count once passed is never met
// again.
TEST(SceneScan, declared_counts) {
    const std::string header = Lines({kAmbientLine});
    // Puts the kind line under test and the mesh's body between a fixed name and the scene's end,
    // so a case varies only the counts and what follows them.
    auto box = [&](const std::string& kind, const std::vector<std::string>& body) {
        std::vector<std::string> lines = {"Named object: \"Box\"", kind};
        lines.insert(lines.end(), body.begin(), body.end());
        return header + Lines(lines);
    };
    // The argument after holds the blocks expected behind BOX, for the cases where the scan goes
    // on to convert another object.
    auto world = [](const std::vector<std::string>& points, const std::vector<std::string>& indices,
                    const std::string& after = "") {
        return WorldHeader() + Block("BOX", {kWorldMaterialLine}, points, indices) + after +
               kEndOfWorld;
    };
    // A list that reads one line stops before this object, which the scan then converts.
    const std::vector<std::string> headings = {
        "Vertex list:", "Face list:",  "Named object: \"Cone\"",
        kOneVertex[0],  kOneVertex[1], kOneVertex[2]};
    // Cone appears only if both empty lists stop in time: the points use up "Vertex list:" and the
    // faces "Face list:". One more line read would swallow "Named object:" and Cone with it.
    const std::string cone = SmallBlock("CONE", kWorldMaterialLine);
    const std::string coneConsole = Processing("CONE", "1", "1");
    // Two complete entries for each list, set against declared counts that are smaller, equal or
    // larger.
    const std::vector<std::string> twoVertices = {
        "Vertex 0:  X:1 Y:2 Z:3", "Vertex 1:  X:4 Y:5 Z:6", "Face 0:    A:0 B:0 C:0 AB:1",
        "Face 1:    A:1 B:1 C:1 AB:1"};
    // 2147483648 is one more than a signed 32-bit number holds and reads as 0. With 0 vertices
    // declared, Vertex 0 already makes the tally 1, so the list runs to the scene's end and the
    // phase fails. With 1 and 1, the face list passes over Vertex 1, takes Face 0, and leaves Face
    // 1 to the scan, which ignores it. Reaching the end just as the last count is met is no
    // failure.
    const std::vector<SceneCase> cases = {
        {"zero_counts_read_one_line_each", box("Tri-mesh, Vertices: 0     Faces: 0", headings),
         world({}, {}, cone), Processing("BOX", "0", "0") + coneConsole},
        {"missing_counts_read_as_zero", box("Tri-mesh", headings), world({}, {}, cone),
         Processing("BOX", "0", "0") + coneConsole},
        {"count_over_2147483647_reads_as_zero",
         box("Tri-mesh, Vertices: 2147483648 Faces: 99999999999", headings), world({}, {}, cone),
         Processing("BOX", "0", "0") + coneConsole},
        // A list whose count the scene's end comes before fails the phase.
        {"zero_vertices_take_every_vertex_line", box("Tri-mesh, Vertices: 0 Faces: 1", twoVertices),
         "", Processing("BOX", "0", "1"), true},
        {"counts_too_small_leave_the_rest_to_the_scan",
         box("Tri-mesh, Vertices: 1 Faces: 1", twoVertices),
         world({"    1  2  3]"}, {"    0 , 0 , 0 , -1]"}), Processing("BOX", "1", "1")},
        {"counts_too_large_read_to_the_end", box("Tri-mesh, Vertices: 3 Faces: 2", twoVertices), "",
         Processing("BOX", "3", "2"), true},
        {"largest_count", box("Tri-mesh, Vertices: 1 Faces: 2147483647", twoVertices), "",
         Processing("BOX", "1", "2147483647"), true},
        {"counts_met_by_the_last_line", box("Tri-mesh, Vertices: 2 Faces: 2", twoVertices),
         world({"    1  2  3,", "    4  5  6]"}, {"    0 , 0 , 0 , -1,", "    1 , 1 , 1 , -1]"}),
         Processing("BOX", "2", "2")},
    };
    ExpectPhase1(cases);
}

TEST(SceneScan, fields_of_a_vertex_line) {
    const std::string header = Lines({kAmbientLine});
    // Declares as many vertices as it is given lines, so the point list ends where the one face
    // begins and only the fields are under test.
    auto box = [&](const std::vector<std::string>& vertices) {
        std::vector<std::string> lines = {"Named object: \"Box\"",
                                          "Tri-mesh, Vertices: " + std::to_string(vertices.size()) +
                                              " Faces: 1"};
        lines.insert(lines.end(), vertices.begin(), vertices.end());
        lines.push_back("Face 0:    A:0 B:0 C:0 AB:1");
        return header + Lines(lines);
    };
    // The face line is the same in each case, so the index list is too.
    auto world = [](const std::vector<std::string>& points) {
        return WorldHeader() + Block("BOX", {kWorldMaterialLine}, points, kOneIndex) + kEndOfWorld;
    };
    // 21 characters up to "Z:" and 234 digits make exactly 255, so whatever a case appends falls
    // behind the cut. The Vertex 9 appended below must leave no trace.
    const std::string cutLine = "Vertex 0:  X:1 Y:2 Z:" + std::string(234, '3');
    // Behind the 20 characters of its line this makes 250, so the line is read whole and only the
    // entry made from it is too long.
    const std::string longX = std::string(230, '1');
    // X stands last in the case that loses its comma, so Z runs on over it as "3 X:111...". The
    // entry is 4 blanks, 230 digits, " 2  3 X:" and then 13 more digits, which makes 255 and
    // leaves no room for the comma. Without a Z: the Y value runs to the line's end and an empty Z
    // leaves one blank before the "]".
    const std::vector<SceneCase> cases = {
        {"no_z", box({"Vertex 0:  X:1 Y:2"}), world({"    1  2 ]"}), Processing("BOX", "1", "1")},
        {"spaces_after_keys_stay", box({"Vertex 0:  X: -1.0  Y: 2.0  Z: 0.5 "}),
         world({"    " + std::string(" -1.0  ") + " " + " 2.0  " + " " + " 0.5 " + "]"}),
         Processing("BOX", "1", "1")},
        {"texture_coordinates_without_mapped_stay_in_z", box({"Vertex 0:  X:1 Y:2 Z:3 U:4 V:5"}),
         world({"    1  2  3 U:4 V:5]"}), Processing("BOX", "1", "1")},
        {"scene_line_cut_at_255_and_its_rest_dropped",
         box({cutLine + "Vertex 9:  X:7 Y:8 Z:9", "Vertex 1:  X:4 Y:5 Z:6"}),
         world({"    1  2  " + std::string(234, '3') + ",", "    4  5  6]"}),
         Processing("BOX", "2", "1")},
        {"entry_over_250_loses_its_comma",
         box({"Vertex 0: Y:2 Z:3 X:" + longX, "Vertex 1:  X:4 Y:5 Z:6"}),
         world({"    " + longX + " 2  3 X:" + std::string(13, '1'), "    4  5  6]"}),
         Processing("BOX", "2", "1")},
        // Keys out of order: each value runs to the line's end, over the others, and a line of
        // 116 bytes makes an entry past 255.
        {"overlapping_values_cut_at_255",
         box({"Vertex 0: Z:Y:X:" + std::string(100, '1'), "Vertex 1:  X:4 Y:5 Z:6"}),
         world({("    " + std::string(100, '1') + " X:" + std::string(100, '1') +
                 " Y:X:" + std::string(100, '1'))
                    .substr(0, 255),
                "    4  5  6]"}),
         Processing("BOX", "2", "1")},
    };
    // Guards the case above: a shorter line would let part of the appended vertex through, and the
    // cut would not be tested at its edge.
    ASSERT_EQ(cutLine.size(), 255u);
    ExpectPhase1(cases);
}

// A face line past 255 bytes is cut when read, and its index line at 255 bytes when written. Keys
// out of order make two values run to the line's end: the line's last 237 bytes in the first and,
// after " A:", in the second, so that the entry passes 255 bytes and loses its "]".
TEST(SceneScan, overlong_face_line_cut_twice) {
    // 18 characters come before the digits, so the cut at 255 keeps 237 of the 250. The first "B:"
    // is the one inside "AB:", which is why the second value starts with " A:".
    const std::string face = "Face 0: C:2 AB: A:" + std::string(250, '1');
    // Face 1 is one more than declared. Its 9s would show in the index list if the overlong line
    // were not counted as the one face.
    const std::string scene =
        Lines({kAmbientLine, "Named object: \"Box\"", "Tri-mesh, Vertices: 1 Faces: 1",
               kOneVertex[1], face, "Face 1:    A:9 B:9 C:9 AB:1"});
    // 4 blanks and 237 digits make 241, ",  A:" makes 246, and 9 digits of the second value fill
    // the 255. The third value, the -1 and the "]" are all cut off.
    const std::string index = "    " + std::string(237, '1') + ",  A:" + std::string(9, '1');
    ASSERT_EQ(index.size(), 255u);
    ExpectPhase1(
        {{"cut_at_255", scene,
          WorldHeader() + Block("BOX", {kWorldMaterialLine}, kOnePoint, {index}) + kEndOfWorld,
          Processing("BOX", "1", "1")}});
}

} // namespace
