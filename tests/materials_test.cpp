// The object list, the material library and the splice of a found material into its block.
#include "scene/material_library.h"
#include "scene/object_list.h"
#include "tests/world_texts.h"

#include <gtest/gtest.h>

#include <set>
#include <string>
#include <vector>

namespace {

// The body of the Golden library's "Red plastic" entry, byte for byte: the lookup cases compare it
// line by line, so the two must change together.
const std::vector<std::string> kRedPlastic = {"ambientColor 0.2 0 0", "diffuseColor 0.8 0 0",
                                              "specularColor 1 1 1",  "emissiveColor 0 0 0",
                                              "shininess 0.5",        "transparency 0"};
// The body of the Golden library's last entry that matches. The cases whose name matches every
// head expect it because the last match wins, so an entry added to that library after Glass would
// change their answers.
const std::vector<std::string> kGlass = {"ambientColor 0 0 0",  "diffuseColor 0.6 0.8 1",
                                         "specularColor 1 1 1", "emissiveColor 0 0 0",
                                         "shininess 0.9",       "transparency 0.7"};

// A library entry: its head and its six body lines.
std::vector<std::string> Entry(const std::string& head, const std::vector<std::string>& body) {
    std::vector<std::string> lines = {head};
    // The size of the body is not checked here. A lookup takes the six lines after a head, so with
    // fewer, the lines of the next entry would be read as the rest of this one.
    lines.insert(lines.end(), body.begin(), body.end());
    return lines;
}

// The material block the splice writes for a body.
std::vector<std::string> MaterialBlock(const std::vector<std::string>& body) {
    std::vector<std::string> lines = {"  Material {"};
    // The three spaces count toward the 255 characters a line can hold, which leaves 252 for the
    // body's own text.
    for (const std::string& line : body) lines.push_back("   " + line);
    lines.push_back("  }");
    return lines;
}

// Each case has a folder and a run of its own, because a run keeps the list it read at its first
// lookup. Expected values are in capitals: the line is put in upper case before its fields are
// taken.
TEST(Materials, object_list_lookup) {
    struct Case {
        const char* name;
        std::string list;
        const char* object;
        std::string url, texture; // "" for none
    };
    // A key is matched as plain text, quote included: OBJ=" is found inside MYOBJ=", but not in
    // OBJ =". A missing key gives an empty value, so the empty name passes over the Box line and
    // takes the one without an object key. In the 255th character case, 250 spaces and the five of
    // obj=" fill the line; the value after them is cut off and BOX finds nothing. The first
    // matching line answers alone: the texture of a second line for the same object is not added.
    const std::vector<Case> cases = {
        {"first_of_two_lines_wins",
         Dos({"obj=\"Box\" url=\"first.htm\"", "obj=\"Box\" url=\"second.htm\" texture=\"t.gif\""}),
         "BOX", "FIRST.HTM", ""},
        {"keys_in_any_case_and_order",
         Dos({"TeXtUrE=\"Wood.Gif\" uRl=\"Rooms/Hall.htm\" Obj=\"box\""}), "BOX", "ROOMS/HALL.HTM",
         "WOOD.GIF"},
        {"value_without_closing_quote_runs_to_the_end",
         Dos({"obj=\"Box\" url=\"u.htm\" texture=\"wood.gif  "}), "BOX", "U.HTM", "WOOD.GIF  "},
        {"object_value_with_a_space_at_its_end", Dos({"obj=\"Box \" url=\"u.htm\""}), "BOX", "",
         ""},
        {"empty_list_file", "", "BOX", "", ""},
        {"space_in_the_object_key", Dos({"obj =\"Box\" url=\"u.htm\""}), "BOX", "", ""},
        {"space_in_the_url_key", Dos({"obj=\"Box\" url= \"u.htm\" texture=\"t.gif\""}), "BOX", "",
         "T.GIF"},
        {"empty_values_give_nothing", Dos({"obj=\"Box\" url=\"\" texture=\"\""}), "BOX", "", ""},
        {"last_line_without_line_end", "obj=\"Sail\"\r\nobj=\"Box\" url=\"u.htm\"", "BOX", "U.HTM",
         ""},
        {"longer_word_ending_in_obj", Dos({"myobj=\"Box\" url=\"u.htm\""}), "BOX", "U.HTM", ""},
        {"key_past_the_255th_character", Dos({(std::string(250, ' ') + "obj=\"Box\"").c_str()}),
         "BOX", "", ""},
        {"empty_name_matches_a_line_without_object_key",
         Dos({"obj=\"Box\" url=\"box.htm\"", "url=\"any.htm\""}), "", "ANY.HTM", ""},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // Made before the list is written, since the list is named without a folder, and declared
        // before the run, so that it outlives it.
        TempDir dir;
        WriteBytes("SHIP.LST", c.list);
        CapturedRun run;
        SceneState& p = run.state().scene;
        p.baseName = "SHIP";
        // Given in upper case, as it is compared with fields of a line already put in upper case;
        // "Box" would match no line.
        p.objectName = c.object;
        const ObjectLinks links = LookUpObject(p);
        EXPECT_EQ(p.io.code, 0);
        EXPECT_EQ(links.hasAnchor, !c.url.empty());
        EXPECT_EQ(std::string(links.anchorUrl.data, links.anchorUrl.len), c.url);
        EXPECT_EQ(links.hasTexture, !c.texture.empty());
        EXPECT_EQ(std::string(links.textureName.data, links.textureName.len), c.texture);
    }
}

// Checks that an answer does not depend on the lookup before it. The file itself is read once per
// run; what has to hold is that each answer is the one a scan from the first line would give.
TEST(Materials, every_lookup_reads_the_list_from_its_first_line) {
    TempDir dir;
    WriteBytes("SHIP.LST", Dos({"obj=\"Box\" url=\"box.htm\"", "obj=\"Sail\" url=\"sail.htm\""}));
    CapturedRun run;
    SceneState& p = run.state().scene;
    p.baseName = "SHIP";
    // SAIL is on the second line and BOX on the first: a lookup that went on from where the last
    // one ended would miss BOX. The second SAIL checks that a repeated name answers the same.
    for (const char* name : {"SAIL", "BOX", "SAIL"}) {
        p.objectName = name;
        const ShortText url = LookUpObject(p).anchorUrl;
        EXPECT_EQ(std::string(url.data, url.len), std::string(name) + ".HTM");
    }
    EXPECT_EQ(p.io.code, 0);
}

TEST(Materials, library_lookup) {
    const std::string library = Golden("MATERIAL.DEF");
    const std::string trying = "  Trying to access material: ";
    // What a job holds when nothing was found: its six lines, all empty.
    const std::vector<std::string> none(6);
    struct Case {
        const char* name;
        const char* library; // null: no library file
        std::string materialLine;
        std::vector<std::string> body; // empty: not found
        // A found material ends its message with a bare carriage return, so the next output starts
        // on the same console line; one not found ends the line. Without a library file nothing is
        // written.
        std::string console;
    };
    // Both heads hold PLASTIC once in upper case. The second entry has the Glass body, so the
    // result shows which of the two was taken.
    const std::vector<std::string> plastics = [] {
        std::vector<std::string> lines = Entry("MaterialName Red plastic", kRedPlastic);
        const std::vector<std::string> blue = Entry("materialname BLUE PLASTIC", kGlass);
        lines.insert(lines.end(), blue.begin(), blue.end());
        return lines;
    }();
    // This text and the two after it are named variables because a case keeps only a pointer to
    // its library; the pointer into a temporary string would dangle by the time the loop uses it.
    const std::string twoPlastics = Lines(plastics);
    // Two lines follow the head, so the other four of the body come out empty. The spaces around
    // the first must survive the lookup.
    const std::string cutShort = Lines({"MaterialName Steel", "  AmbientColor 1 1 1  ", "x"});
    // The second head lies within the six lines taken by the first and must not start an entry. If
    // it did, it would win as the last match and the body would be c, d, e, f and two empty lines.
    const std::string headInBody =
        Lines(Entry("MaterialName Steel", {"a", "MaterialName Steel", "c", "d", "e", "f"}));
    const std::vector<Case> cases = {
        {"found", library.c_str(), "MATERIAL:\"RED PLASTIC\"", kRedPlastic,
         trying + "RED PLASTIC found.\r"},
        {"not_found", library.c_str(), "MATERIAL:\"STEEL\"", {}, trying + "STEEL not found.\r\r\n"},
        {"head_in_another_case", library.c_str(), "MATERIAL:\"GLASS\"", kGlass,
         trying + "GLASS found.\r"},
        {"empty_name_matches_every_head", library.c_str(), "MATERIAL:\"\"", kGlass,
         trying + " found.\r"},
        {"no_quote_gives_the_empty_name", library.c_str(), "MATERIAL: RED", kGlass,
         trying + " found.\r"},
        {"name_without_closing_quote", library.c_str(), "MATERIAL:\"RED", kRedPlastic,
         trying + "RED found.\r"},
        {"name_inside_a_longer_name_last_entry_wins", twoPlastics.c_str(), "MATERIAL:\"PLASTIC\"",
         kGlass, trying + "PLASTIC found.\r"},
        {"name_inside_materialname_matches_every_head", library.c_str(), "MATERIAL:\"NAME\"",
         kGlass, trying + "NAME found.\r"},
        {"entry_cut_short_at_the_end",
         cutShort.c_str(),
         "MATERIAL:\"STEEL\"",
         {"  AmbientColor 1 1 1  ", "x", "", "", "", ""},
         trying + "STEEL found.\r"},
        {"body_line_that_looks_like_a_head",
         headInBody.c_str(),
         "MATERIAL:\"STEEL\"",
         {"a", "MaterialName Steel", "c", "d", "e", "f"},
         trying + "STEEL found.\r"},
        {"empty_library", "", "MATERIAL:\"STEEL\"", {}, trying + "STEEL not found.\r\r\n"},
        {"no_library", nullptr, "MATERIAL:\"STEEL\"", {}, ""},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        TempDir dir;
        // A null library leaves the folder without the file, while "" writes an empty one. The
        // first gives no console text, the second "not found"; neither is an error.
        if (c.library) WriteBytes("MATERIAL.DEF", c.library);
        CapturedRun run;
        SceneState& p = run.state().scene;
        p.currentLine = c.materialLine.c_str();
        MeshJob job;
        MaterialLibrary(p, job);
        EXPECT_EQ(p.io.code, 0);
        EXPECT_EQ(job.materialFound, !c.body.empty());
        std::vector<std::string> body;
        for (const ShortText& line : job.materialLines) body.emplace_back(line.data, line.len);
        // Comparing whole vectors also checks that there are six lines, and that a failed lookup
        // left none of them filled.
        EXPECT_EQ(body, c.body.empty() ? none : c.body);
        EXPECT_EQ(run.ConsoleText(), c.console);
    }
}

// A one-face mesh whose face list names the material before its face, so that it is looked up.
std::string Mesh(const std::string& name, const std::string& material = "") {
    std::vector<std::string> lines = {"Named object: \"" + name + "\"",
                                      "Tri-mesh, Vertices: 1     Faces: 1",
                                      "Vertex 0:  X:1 Y:2 Z:3"};
    // An empty material means no material line at all, so the block keeps the world material line.
    if (!material.empty()) lines.push_back("Material:\"" + material + "\"");
    lines.push_back("Face 0:    A:0 B:0 C:0 AB:1");
    return Lines(lines);
}

std::string MeshBlock(const std::string& name, const std::vector<std::string>& head) {
    return Block(name, head, {"    1  2  3]"}, {"    0 , 0 , 0 , -1]"});
}

// A found material goes into its own object's block, whatever the names of the blocks before
// it, in place of the world material line (or after the line, when it holds no material).
TEST(Materials, splice_into_the_block) {
    const std::string ambient = Lines({kAmbientLine});
    const std::string library = Golden("MATERIAL.DEF");
    const std::vector<std::string> red = MaterialBlock(kRedPlastic);
    // The world material line is a single space while no ambient line has been read. It stays, and
    // the material follows it.
    std::vector<std::string> spaceThenRed = red;
    spaceThenRed.insert(spaceThenRed.begin(), " ");
    // Of these 260 characters 252 reach the world: with the three spaces of the indent they make
    // up a full line of 255.
    const std::string longBody(260, 'a');
    const std::string longLibrary =
        Lines(Entry("MaterialName Red plastic", {longBody, "b", "c", "d", "e", "f"}));
    struct Case {
        const char* name;
        std::string library, scene, world;
    };
    // In most cases an earlier block has a name that equals, contains or resembles that of the
    // block with the material, so a splice that searched the world's text for the name could land
    // in the wrong one: BOX is also found in BOX01 and XBOX.
    const std::vector<Case> cases = {
        {"two_objects_of_the_same_name", library,
         ambient + Mesh("Box") + Mesh("Box", "Red plastic"),
         WorldHeader() + MeshBlock("BOX", {kWorldMaterialLine}) + MeshBlock("BOX", red) +
             kEndOfWorld},
        {"the_name_of_an_earlier_object_in_other_case", library,
         ambient + Mesh("Box", "Red plastic") + Mesh("Cone") + Mesh("box", "Red plastic"),
         WorldHeader() + MeshBlock("BOX", red) + MeshBlock("CONE", {kWorldMaterialLine}) +
             MeshBlock("BOX", red) + kEndOfWorld},
        {"names_that_begin_or_end_another", library,
         ambient + Mesh("Box01") + Mesh("XBox") + Mesh("Box", "Red plastic"),
         WorldHeader() + MeshBlock("BOX01", {kWorldMaterialLine}) +
             MeshBlock("XBOX", {kWorldMaterialLine}) + MeshBlock("BOX", red) + kEndOfWorld},
        {"object_named_the_world", library, ambient + Mesh(" The World", "Red plastic"),
         WorldHeader() + MeshBlock(" THE WORLD", red) + kEndOfWorld},
        {"empty_name", library, ambient + Mesh("Box") + Mesh("", "Red plastic"),
         WorldHeader() + MeshBlock("BOX", {kWorldMaterialLine}) + MeshBlock("", red) + kEndOfWorld},
        {"empty_name_before_the_ambient_line", library, Mesh("", "Red plastic") + ambient,
         WorldHeader() + MeshBlock("", spaceThenRed) + kEndOfWorld},
        {"name_holding_the_header_key", library,
         ambient + Mesh("{ #Box") + Mesh("Box", "Red plastic"),
         WorldHeader() + MeshBlock("{ #BOX", {kWorldMaterialLine}) + MeshBlock("BOX", red) +
             kEndOfWorld},
        {"empty_world_material", library, Mesh("Box", "Red plastic"),
         WorldHeader() + MeshBlock("BOX", spaceThenRed) + kEndOfWorld},
        {"body_line_over_252_characters", longLibrary, ambient + Mesh("Box", "Red plastic"),
         WorldHeader() +
             MeshBlock("BOX", MaterialBlock({longBody.substr(0, 252), "b", "c", "d", "e", "f"})) +
             kEndOfWorld},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        TempDir dir;
        WriteBytes("MATERIAL.DEF", c.library);
        WriteBytes("SHIP.ASC", c.scene);
        const Phase1Result r = RunPhase1();
        EXPECT_EQ(r.status, 0);
        EXPECT_EQ(r.world, c.world);
        EXPECT_EQ(FolderEntries(), (std::set<std::string>{"MATERIAL.DEF", "SHIP.ASC", "SHIP.WRL"}));
    }
}

// A mesh of count points whose face list names the material; mapped, so that the points keep
// their texture coordinates' spaces.
std::string BigMesh(const std::string& name, int count, const std::string& material) {
    std::string mesh = Lines({"Named object: \"" + name + "\"",
                              "Tri-mesh, Vertices: " + std::to_string(count) + " Faces: 2",
                              "Mapped", "Vertex list:"});
    // X differs for each point, so a lost, repeated or misplaced stretch of the block shows in the
    // comparison.
    for (int i = 0; i < count; i++)
        mesh += "Vertex " + std::to_string(i) + ":  X:" + std::to_string(i) +
                ".5     Y:-1.25     Z:" + std::to_string(i % 97) + "     U:0.5 V:0.25\r\n";
    // The material is named after the points and the first face, when most of the block is already
    // made, and before Face 1, so that a face still follows and it is looked up. The faces use
    // points 0 to 2, so count must be at least 3.
    return mesh + Lines({"Face list:", "Face 0:    A:0 B:1 C:2 AB:1 BC:1 CA:1",
                         "Material:\"" + material + "\"", "Face 1:    A:2 B:1 C:0 AB:1 BC:1 CA:1"});
}

// The block BigMesh gives, with head between its first line and its point block.
std::string BigBlock(const std::string& name, int count, const std::vector<std::string>& head) {
    std::vector<std::string> points;
    // The spaces before U stay behind Z, while U and V are dropped: point 0 ends in "0     ,". The
    // last point closes the list with a bracket instead of a comma.
    for (int i = 0; i < count; i++)
        points.push_back("    " + std::to_string(i) + ".5      -1.25      " +
                         std::to_string(i % 97) + "     " + (i + 1 < count ? "," : "]"));
    return Block(name, head, points, {"    0 , 1 , 2 , -1,", "    2 , 1 , 0 , -1]"});
}

// Blocks of every size, up to those that outgrow what is held in memory before their material
// is known (which go on in the work file): the material goes into the block all the same, and
// nothing is left beside the world.
TEST(Materials, splice_into_blocks_of_every_size) {
    for (const int points : {3, 4000, 30000, 70000}) {
        SCOPED_TRACE(std::to_string(points) + " points");
        TempDir dir;
        // Small blocks stand before and after the one that grows, and the last has another
        // material, so anything carried over from the large block would show in Mast.
        WriteBytes("SHIP.ASC", Lines({kAmbientLine}) + BigMesh("Hull", 5, "Red plastic") +
                                   BigMesh("Sail", points, "Red plastic") +
                                   BigMesh("Mast", 7, "Glass"));
        WriteBytes("MATERIAL.DEF", Golden("MATERIAL.DEF"));
        const Phase1Result r = RunPhase1();
        EXPECT_EQ(r.status, 0);
        const std::vector<std::string> red = MaterialBlock(kRedPlastic);
        // A plain truth check, so that a mismatch does not print both worlds, which run to
        // megabytes at 70,000 points.
        EXPECT_TRUE(r.world == WorldHeader() + BigBlock("HULL", 5, red) +
                                   BigBlock("SAIL", points, red) +
                                   BigBlock("MAST", 7, MaterialBlock(kGlass)) + kEndOfWorld);
        EXPECT_EQ(FolderEntries(), (std::set<std::string>{"MATERIAL.DEF", "SHIP.ASC", "SHIP.WRL"}));
    }
}

// A block that outgrows what is held goes on in the work file: a leftover one fails the run
// there, and stays as it was; a block held in memory never meets it (only phase 2 does).
TEST(Materials, leftover_work_file_fails_only_an_outgrown_block) {
    for (const int points : {4000, 70000}) {
        SCOPED_TRACE(std::to_string(points) + " points");
        TempDir dir;
        WriteBytes("MATERIAL.DEF", Golden("MATERIAL.DEF"));
        WriteBytes("SHIP.ASC", Lines({kAmbientLine}) + BigMesh("Sail", points, "Red plastic"));
        WriteBytes("temp.$$$", "left over");
        const std::string console = RunConversion("ship");
        // Tells the two sizes of this loop apart; 4000 is not the limit itself, which lies
        // somewhere between them.
        const bool outgrown = points > 4000;
        // Phase 2 is announced only if phase 1 got through. The held block gets that far and fails
        // there on the leftover file; the outgrown one stops before it.
        EXPECT_EQ(console.find("PHASE 2 ON PROGRESS") != std::string::npos, !outgrown) << console;
        EXPECT_NE(console.find(outgrown ? "Converting failed !" : "Disk access error on phase 2."),
                  std::string::npos)
            << console;
        EXPECT_EQ(ReadBytes("temp.$$$"), "left over");
        // A failed phase 1 leaves no world where there was none.
        std::set<std::string> left = {"MATERIAL.DEF", "SHIP.ASC", "temp.$$$"};
        // With the small block phase 1 has finished the world, and it stays although phase 2 then
        // fails.
        if (!outgrown) left.insert("SHIP.WRL");
        EXPECT_EQ(FolderEntries(), left);
    }
}

} // namespace
