// Phase 2: the world rewritten with the element lines of its point and index blocks joined.
#include "compact/output_compactor.h"
#include "tests/world_texts.h"

#include <gtest/gtest.h>

#include <set>
#include <string>
#include <vector>

namespace {

// A status line ends in a bare return, without a line feed. Phase 2 shows one for each block it
// meets, so these texts also count the blocks found.
const std::string kMeshStatus = "  Compacting Mesh Data\r";
const std::string kFacetStatus = "  Compacting Facet Data\r";

struct Phase2Result {
    bool setUp;
    uint16_t status;
    std::string console, world;
};

// Runs phase 2 alone on SHIP.WRL holding world, in the current directory.
Phase2Result RunPhase2(const std::string& world) {
    // The file lands in the current directory, so the caller must hold a TempDir for the whole
    // call.
    WriteBytes("SHIP.WRL", world);
    CapturedRun run;
    ProgramState& p = run.state();
    const bool setUp = OutputCompactor(p.io, p.console, "SHIP");
    const uint16_t status = TakeIoStatus(p.io);
    // Braced values are evaluated from left to right, and the world is read back from disk after
    // phase 2 has returned, so the result shows what stands under the world's own name at the end.
    return {setUp, status, run.ConsoleText(), ReadBytes("SHIP.WRL")};
}

// The cases of the joining and key tables: a world's lines, the lines phase 2 makes of them,
// and the status lines it shows.
struct BlockCase {
    const char* name;
    std::vector<std::string> world;
    std::vector<std::string> compacted;
    // The status lines in the order of their blocks, empty when no line of the world begins a
    // block.
    std::string console;
};

void ExpectCompacted(const std::vector<BlockCase>& cases) {
    for (const BlockCase& c : cases) {
        SCOPED_TRACE(c.name);
        // A new folder for each case keeps one case's files out of the next one's folder check.
        TempDir dir;
        const Phase2Result r = RunPhase2(Lines(c.world));
        EXPECT_TRUE(r.setUp);
        EXPECT_EQ(r.status, 0);
        EXPECT_EQ(r.world, Lines(c.compacted));
        EXPECT_EQ(r.console, c.console);
        // The world alone may remain: a work file still present after a successful rewrite fails
        // the case.
        EXPECT_EQ(FolderEntries(), std::set<std::string>{"SHIP.WRL"});
    }
}

TEST(Compactor, world_without_objects_is_copied_unchanged) {
    TempDir dir;
    // The point line and the two end lines stand outside a block here and differ from phase 1's
    // block lines, so they must pass as plain text. The other lines guard trailing blanks, an
    // empty line, a full 255-byte line and a tab against being trimmed or cut.
    const std::string world =
        WorldHeader() +
        Lines({"  Material { ambientColor 1 1 1 }", "   point [", "    1 2 3,",
               "  } # end of Coordinate3", "   } # END OF INDEXEDFACESET", "Mixed Case   ", "",
               std::string(255, 'x'), "\t tab"}) +
        kEndOfWorld;
    const Phase2Result r = RunPhase2(world);
    EXPECT_TRUE(r.setUp);
    EXPECT_EQ(r.status, 0);
    EXPECT_EQ(r.world, world);
    EXPECT_EQ(r.console, "");
    EXPECT_EQ(FolderEntries(), std::set<std::string>{"SHIP.WRL"});
}

// An element joins the line gathered so far while the two lengths sum to at most 240; otherwise
// the gathered line is written and the element starts a new one. So 120 + 120 gives one line and
// 120 + 121 gives two.
TEST(Compactor, joining_limit) {
    const std::string start = "  Separator { Coordinate3 {", end = "  } # end of Coordinate3";
    // The start and end lines are written on their own and never count towards the 240, so each
    // case lists just its elements.
    auto block = [&](std::vector<std::string> elements) {
        elements.insert(elements.begin(), start);
        elements.push_back(end);
        return elements;
    };
    auto s = [](size_t n, char c) { return std::string(n, c); };
    // Ten characters long, and to the joining an element like the others: 10 + 3 * 60 = 190 takes
    // three points, a fourth would make 250. The next line holds four points, exactly 240, and the
    // last two are left for a third.
    const std::string point = "   point [";
    // The sum is tested even when nothing is gathered: 0 + 250 is over 240, so the empty gathered
    // line is written first. The end line also writes what is gathered, which gives a block
    // without elements one empty line.
    const std::vector<BlockCase> cases = {
        {"sum_of_240_joins", block({s(120, 'a'), s(120, 'b')}), block({s(120, 'a') + s(120, 'b')}),
         kMeshStatus},
        {"sum_of_241_starts_a_new_line", block({s(120, 'a'), s(121, 'b')}),
         block({s(120, 'a'), s(121, 'b')}), kMeshStatus},
        {"element_over_240_stands_alone", block({s(10, 'a'), s(250, 'b'), s(10, 'c')}),
         block({s(10, 'a'), s(250, 'b'), s(10, 'c')}), kMeshStatus},
        // Nothing joined yet is written all the same: an empty line before it.
        {"element_over_240_first_in_its_block", block({s(250, 'b'), s(10, 'c')}),
         block({"", s(250, 'b'), s(10, 'c')}), kMeshStatus},
        {"sixty_character_points",
         block({point, s(60, '1'), s(60, '2'), s(60, '3'), s(60, '4'), s(60, '5'), s(60, '6'),
                s(60, '7'), s(60, '8'), s(60, '9')}),
         block({point + s(60, '1') + s(60, '2') + s(60, '3'),
                s(60, '4') + s(60, '5') + s(60, '6') + s(60, '7'), s(60, '8') + s(60, '9')}),
         kMeshStatus},
        {"block_without_elements", block({}), block({""}), kMeshStatus},
    };
    ExpectCompacted(cases);
}

// A block begins and ends only at phase 1's own block lines, whole and in their case: the same
// words anywhere else (an object's name in its comment lines, a material, a link) are copied.
TEST(Compactor, block_lines) {
    const std::string pointStart = "  Separator { Coordinate3 {",
                      pointEnd = "  } # end of Coordinate3",
                      indexStart = "  IndexedFaceSet { coordIndex [",
                      indexEnd = "   } # end of IndexedFaceSet";
    // The last two entries are real start lines with one blank too many, after or before the text.
    // A comparison that trimmed blanks, ignored case or searched within the line would open a
    // block here, joining lines and showing a status line.
    const std::vector<std::string> keysElsewhere = {
        " Separator { #SEPARATOR { COORDINATE3 {",
        " } # end of INDEXEDFACESET { COORDINDEX [",
        "  Texture2 { filename \"separator { coordinate3 {.gif\" }",
        "WWWAnchor { name \"http://e.org/indexedfaceset { coordindex [\"",
        "   diffuseColor 1 1 1 # SEPARATOR { COORDINATE3 {",
        "separator { coordinate3 {",
        pointStart + " ",
        " " + indexStart,
    };
    // In the point block, the near-miss end line and the index block's own start and end lines are
    // gathered as elements. With the point line they come to 130 characters, under 240, so they
    // leave as one line. In the index block, the end line without its three leading blanks is
    // likewise an element.
    const std::vector<BlockCase> cases = {
        {"keys_in_other_lines_begin_no_block", keysElsewhere, keysElsewhere, ""},
        // Inside a block only its own end line counts, however its element lines read.
        {"point_block_ends_at_its_end_line_only",
         {pointStart, "   point [", "    } # END OF COORDINATE3,", indexStart, indexEnd,
          "  } # END OF COORDINATE3", "    1 2 3]", pointEnd, "After"},
         {pointStart,
          "   point [    } # END OF COORDINATE3," + indexStart + indexEnd +
              "  } # END OF COORDINATE3    1 2 3]",
          pointEnd, "After"},
         kMeshStatus},
        {"index_block_ends_at_its_end_line_only",
         {indexStart, "    0, 1, 2, -1,", pointEnd, "} # end of IndexedFaceSet", "    0, 2, 1, -1]",
          indexEnd},
         {indexStart, "    0, 1, 2, -1," + pointEnd + "} # end of IndexedFaceSet    0, 2, 1, -1]",
          indexEnd},
         kFacetStatus},
        {"two_objects_show_four_status_lines",
         {" Separator { #A", "  Separator { Coordinate3 {", "   point [", "    1  2  3]",
          "  } # end of Coordinate3", "  IndexedFaceSet { coordIndex [", "    0 , 0 , 0 , -1]",
          "   } # end of IndexedFaceSet", " } # end of A", " Separator { #B",
          "  Separator { Coordinate3 {", "   point [", "    4  5  6]", "  } # end of Coordinate3",
          "  IndexedFaceSet { coordIndex [", "    0 , 0 , 0 , -1]", "   } # end of IndexedFaceSet",
          " } # end of B"},
         {" Separator { #A", "  Separator { Coordinate3 {", "   point [    1  2  3]",
          "  } # end of Coordinate3", "  IndexedFaceSet { coordIndex [", "    0 , 0 , 0 , -1]",
          "   } # end of IndexedFaceSet", " } # end of A", " Separator { #B",
          "  Separator { Coordinate3 {", "   point [    4  5  6]", "  } # end of Coordinate3",
          "  IndexedFaceSet { coordIndex [", "    0 , 0 , 0 , -1]", "   } # end of IndexedFaceSet",
          " } # end of B"},
         kMeshStatus + kFacetStatus + kMeshStatus + kFacetStatus},
    };
    ExpectCompacted(cases);
}

// The work file must be new, so one left in the folder stops phase 2 before it touches the world.
// The three spellings show that the name is matched whatever its case, even where the file system
// tells cases apart.
TEST(Compactor, leftover_work_file_fails_phase_two) {
    for (const char* leftover : {"TEMP.$$$", "temp.$$$", "Temp.$$$"}) {
        SCOPED_TRACE(leftover);
        TempDir dir;
        WriteBytes("TRI01.ASC", Golden("tri01.asc"));
        WriteBytes(leftover, "left over");
        // Phase 1 completes with the leftover in place, so the failure belongs to phase 2 alone.
        // The doubled return after the face count is the status line's own, followed by the line
        // end that leaves it standing.
        EXPECT_EQ(RunConversion("tri01"),
                  BannerText() +
                      "PHASE 1 ON PROGRESS\r\n Processing: TRI01 Vertices:3 Faces:1\r\r\n"
                      "PHASE 2 ON PROGRESS\r\nDisk access error on phase 2.\r\n\r\n"
                      "Converting failed !\r\n");
        // The world must still be phase 1's complete output, not yet joined, under its own name.
        EXPECT_EQ(ReadBytes("TRI01.WRL"), Golden("tri01.phase1.wrl"));
        // The failing run did not create this file, so it must neither overwrite nor erase it.
        EXPECT_EQ(ReadBytes(leftover), "left over");
        EXPECT_EQ(FolderEntries(),
                  (std::set<std::string>{"TRI01.ASC", "TRI01.WRL", std::string(leftover)}));
    }
}

} // namespace
