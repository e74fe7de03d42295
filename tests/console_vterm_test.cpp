// What the console draws on a terminal: the bytes of a terminal console are shown to libvterm's
// screen and its cells are read back. Then the exact bytes of each console operation per mode.
#include "run/conversion_run.h"
#include "scene/world_header_writer.h"
#include "tests/support.h"

#include <gtest/gtest.h>
#include <vterm.h>

#include <cstdint>
#include <fcntl.h>
#include <functional>
#include <string>
#include <unistd.h>
#include <vector>

namespace {

constexpr int kRows = 25, kColumns = 80;

// Colours as the terminal reports them: its 16-colour palette, in ANSI order (red before blue).
enum : int {
    kDefaultColour = -1,
    kTermRed = 1,
    kTermBrown = 3, // ANSI yellow
    kTermBlue = 4,
    kTermLightGrey = 7,
    kTermLightRed = 9,
    kTermLightGreen = 10,
    kTermYellow = 11,
};

// The palette index of a colour, kDefaultColour for the terminal's own default, -2 for RGB.
int PaletteIndex(const VTermColor& colour, bool foreground) {
    if (foreground ? VTERM_COLOR_IS_DEFAULT_FG(&colour) : VTERM_COLOR_IS_DEFAULT_BG(&colour))
        return kDefaultColour;
    return VTERM_COLOR_IS_INDEXED(&colour) ? colour.indexed.idx : -2;
}

// A 25 x 80 terminal that has been shown the given bytes.
class Screen {
  public:
    explicit Screen(const std::string& bytes) : vt_(vterm_new(kRows, kColumns)) {
        screen_ = vterm_obtain_screen(vt_);
        vterm_screen_reset(screen_, 1);
        vterm_input_write(vt_, bytes.data(), bytes.size());
    }
    ~Screen() { vterm_free(vt_); }
    Screen(const Screen&) = delete;
    Screen& operator=(const Screen&) = delete;

    VTermScreenCell Cell(int row, int column) const {
        VTermScreenCell cell;
        vterm_screen_get_cell(screen_, VTermPos{row, column}, &cell);
        return cell;
    }

    // The row's characters without its trailing blanks.
    std::string Row(int row) const {
        std::string text;
        for (int column = 0; column < kColumns; column++) {
            const uint32_t c = Cell(row, column).chars[0];
            text += c == 0 ? ' ' : char(c);
        }
        return text.erase(text.find_last_not_of(' ') + 1);
    }

    VTermPos Cursor() const {
        VTermPos pos;
        vterm_state_get_cursorpos(vterm_obtain_state(vt_), &pos);
        return pos;
    }

  private:
    VTerm* vt_;
    VTermScreen* screen_;
};

// The whole screen holds these rows from the top, and blank rows below them.
void ExpectRows(const Screen& screen, const std::vector<std::string>& rows) {
    for (int row = 0; row < kRows; row++)
        EXPECT_EQ(screen.Row(row), size_t(row) < rows.size() ? rows[row] : "") << "row " << row;
}

void ExpectCursor(const Screen& screen, int row, int column) {
    const VTermPos pos = screen.Cursor();
    EXPECT_EQ(pos.row, row);
    EXPECT_EQ(pos.col, column);
}

// Every cell of the screen, written or blank, has this background.
void ExpectBackground(const Screen& screen, int colour) {
    int wrong = 0;
    for (int row = 0; row < kRows; row++)
        for (int column = 0; column < kColumns; column++)
            if (PaletteIndex(screen.Cell(row, column).bg, false) != colour) wrong++;
    EXPECT_EQ(wrong, 0) << "cells with another background than " << colour;
}

// Text that starts at a cell, every character in the same colour and blink.
struct Span {
    int row, column;
    std::string text;
    int colour;
    bool blinks;
};

void ExpectSpans(const Screen& screen, const std::vector<Span>& spans) {
    for (const Span& span : spans) {
        for (size_t i = 0; i < span.text.size(); i++) {
            const int column = span.column + int(i);
            const VTermScreenCell cell = screen.Cell(span.row, column);
            SCOPED_TRACE("row " + std::to_string(span.row) + " column " + std::to_string(column));
            EXPECT_EQ(char(cell.chars[0]), span.text[i]);
            EXPECT_EQ(PaletteIndex(cell.fg, true), span.colour);
            EXPECT_EQ(bool(cell.attrs.blink), span.blinks);
        }
    }
}

const std::string kTagline = "turn and publish your 3D Studio scene into The Real ";
const std::string kAddressRow = std::string("URL  : ") + kDistributionAddress;

std::vector<std::string> BannerRows() {
    return {"",
            "KORVEXA - Version 2.0",
            kTagline + "WoRLd",
            "(c) 2026 The KORVEXA developers",
            "Email: korvexa@example.org",
            kAddressRow};
}

std::vector<Span> BannerSpans() {
    const int end = int(kTagline.size());
    return {{1, 0, "KORVEXA - Version 2.0", kTermLightRed, false},
            {2, 0, kTagline, kTermRed, false},
            {2, end, "W", kTermRed, true},
            {2, end + 1, "o", kTermRed, false},
            {2, end + 2, "RL", kTermRed, true},
            {2, end + 4, "d", kTermRed, false},
            {3, 0, "(c) 2026 The KORVEXA developers", kTermYellow, false},
            {4, 0, "Email: korvexa@example.org", kTermYellow, false},
            {5, 0, kAddressRow, kTermYellow, false}};
}

template <typename T> std::vector<T> Joined(std::vector<T> first, const std::vector<T>& second) {
    first.insert(first.end(), second.begin(), second.end());
    return first;
}

// The bytes that a whole run in the current directory writes to a terminal, with the restoring
// of the program's exit.
std::string TerminalRun(const char* firstWord) {
    CapturedRun run;
    run.state().console.mode = ConsoleMode::Terminal;
    ConversionRun(run.state(), firstWord, nullptr);
    RestoreConsole(run.state().console);
    return run.ConsoleText();
}

using ConsoleOps = std::function<void(Console&)>;

// The bytes that the operations write to a console of the mode while the status holds the code.
std::string ConsoleBytes(ConsoleMode mode, uint16_t pendingCode, const ConsoleOps& ops) {
    CapturedRun run;
    run.state().console.mode = mode;
    run.state().io.code = pendingCode;
    ops(run.state().console);
    EXPECT_EQ(run.state().io.code, pendingCode) << "the console changed the status";
    return run.ConsoleText();
}

// What a pipe holds so far, read without waiting.
std::string Drain(int fd) {
    std::string got;
    char bytes[256];
    ssize_t n;
    while ((n = read(fd, bytes, sizeof bytes)) > 0) got.append(bytes, size_t(n));
    return got;
}

// Off a terminal, status lines go out with the next line end: a pipe gets every byte in order,
// without a system call per object. On a terminal each shows at once.
TEST(ConsoleBytes, status_lines_wait_for_a_line_end_off_a_terminal) {
    for (ConsoleMode mode : {ConsoleMode::Plain, ConsoleMode::Terminal}) {
        SCOPED_TRACE(mode == ConsoleMode::Plain ? "plain" : "terminal");
        int ends[2];
        ASSERT_EQ(pipe(ends), 0);
        fcntl(ends[0], F_SETFL, O_NONBLOCK);
        IoStatus io;
        Console c(io, ends[1], mode);
        WriteText(c, ShortText(" Processing: BOX"));
        WriteText(c, '\r');
        const std::string early = Drain(ends[0]);
        WriteLine(c, "done");
        const std::string all = early + Drain(ends[0]);
        EXPECT_EQ(early, mode == ConsoleMode::Plain ? "" : " Processing: BOX\r");
        EXPECT_EQ(all, " Processing: BOX\rdone\r\n");
        close(ends[0]);
        close(ends[1]);
    }
}

TEST(ConsoleScreen, missing_source_run) {
    TempDir dir;
    const Screen screen(TerminalRun("ship"));
    ExpectRows(screen, Joined(BannerRows(), {"SHIP.ASC is not found !"}));
    ExpectSpans(screen,
                Joined(BannerSpans(), {{6, 0, "SHIP.ASC is not found !", kTermLightGrey, false}}));
    ExpectCursor(screen, 7, 0);
    ExpectBackground(screen, kDefaultColour);
}

TEST(ConsoleScreen, run_of_a_small_scene) {
    TempDir dir;
    // The second mesh's status line is the shorter one: it must leave nothing of the first.
    const char* const mesh[] = {
        "Tri-mesh, Vertices: 3     Faces: 1",    "Vertex list:",
        "Vertex 0:  X:0.0     Y:0.0     Z:0.0",  "Vertex 1:  X:1.0     Y:0.0     Z:0.0",
        "Vertex 2:  X:0.0     Y:1.0     Z:0.0",  "Face list:",
        "Face 0:    A:0 B:1 C:2 AB:1 BC:1 CA:1", ""};
    std::string scene = Dos({"Named object: \"LONGNAMEDMESH\""});
    for (const char* line : mesh) scene += Dos({line});
    scene += Dos({"Named object: \"B\""});
    for (const char* line : mesh) scene += Dos({line});
    WriteBytes("SCENE.ASC", scene);

    const Screen screen(TerminalRun("scene"));
    const std::vector<Span> run = {
        {6, 0, "PHASE 1 ON PROGRESS", kTermLightGreen, false},
        {7, 0, " Processing: B Vertices:3 Faces:1", kTermLightGrey, false},
        {8, 0, "PHASE 2 ON PROGRESS", kTermLightGreen, false},
        {9, 0, "  Compacting Facet Data", kTermLightGrey, false},
        {10, 0, "Converting succeed.", kTermBrown, false},
    };
    std::vector<std::string> rows = BannerRows();
    for (const Span& span : run) rows.push_back(span.text);
    ExpectRows(screen, rows);
    ExpectSpans(screen, Joined(BannerSpans(), run));
    ExpectCursor(screen, 11, 0);
    ExpectBackground(screen, kDefaultColour);
}

TEST(ConsoleScreen, background_found_at_start_stays) {
    TempDir dir;
    // The user's terminal draws on blue; the run's colours and erasing must keep it.
    const Screen screen("\x1b[44m\x1b[2J\x1b[H" + TerminalRun("ship"));
    ExpectSpans(screen, BannerSpans());
    ExpectBackground(screen, kTermBlue);
}

TEST(ConsoleScreen, pc_colours_in_terminal_colours) {
    // The terminal palette index of each PC colour: PC counts blue, green, red; ANSI red first.
    const int kShownAs[16] = {0, 4, 2, 6, 1, 5, 3, 7, 8, 12, 10, 14, 9, 13, 11, 15};
    struct Case {
        int number, colour;
        bool blinks;
    };
    std::vector<Case> cases;
    for (int pc = 0; pc < 16; pc++) cases.push_back({pc, kShownAs[pc], false});
    for (int pc = 0; pc < 16; pc++) cases.push_back({pc + 16, kShownAs[pc], true});
    // Blinking ends with the next plain colour; any of the high bits blinks.
    cases.push_back({7, kTermLightGrey, false});
    cases.push_back({128, 0, true});
    cases.push_back({255, 15, true});

    const std::string bytes = ConsoleBytes(ConsoleMode::Terminal, 0, [&](Console& c) {
        for (const Case& k : cases) {
            SetTextColour(c, uint8_t(k.number));
            WriteText(c, 'X');
        }
    });
    const Screen screen(bytes);
    for (size_t i = 0; i < cases.size(); i++) {
        SCOPED_TRACE("colour number " + std::to_string(cases[i].number));
        ExpectSpans(screen, {{0, int(i), "X", cases[i].colour, cases[i].blinks}});
    }
    ExpectBackground(screen, kDefaultColour);
}

TEST(ConsoleScreen, status_lines) {
    struct Case {
        const char* name;
        ConsoleOps ops;
        std::vector<std::string> rows;
        int cursorRow, cursorColumn;
    };
    const std::vector<Case> cases = {
        {"shorter_status_line_replaces_longer",
         [](Console& c) {
             StatusLine(c, " Processing: LONGNAMEDMESH Vertices:3 Faces:1");
             StatusLine(c, " Processing: B");
         },
         {" Processing: B"},
         0,
         0},
        {"write_line_after_status_line_overwrites_from_column_1",
         [](Console& c) {
             StatusLine(c, "  Trying to access material: GOLD");
             WriteLine(c, "Disk access error");
         },
         {"Disk access errors material: GOLD", ""},
         1,
         0},
        {"line_end_after_status_line_leaves_it_standing",
         [](Console& c) {
             StatusLine(c, "  Compacting Mesh Data");
             WriteLine(c, "");
         },
         {"  Compacting Mesh Data", ""},
         1,
         0},
        {"status_line_below_a_complete_line",
         [](Console& c) {
             WriteLine(c, "PHASE 1 ON PROGRESS");
             StatusLine(c, " Processing: HULL");
         },
         {"PHASE 1 ON PROGRESS", " Processing: HULL"},
         1,
         0},
        {"clear_to_end_of_line_keeps_the_cursor",
         [](Console& c) {
             WriteText(c, ShortText("abcdef"));
             WriteText(c, '\r');
             WriteText(c, ShortText("ab"));
             ClearToEndOfLine(c);
         },
         {"ab"},
         0,
         2},
    };
    for (ConsoleMode mode : {ConsoleMode::Terminal, ConsoleMode::TerminalNoColour}) {
        for (const Case& k : cases) {
            SCOPED_TRACE(std::string(k.name) +
                         (mode == ConsoleMode::Terminal ? " (colour)" : " (no colour)"));
            const Screen screen(ConsoleBytes(mode, 0, k.ops));
            ExpectRows(screen, k.rows);
            ExpectCursor(screen, k.cursorRow, k.cursorColumn);
            ExpectBackground(screen, kDefaultColour);
        }
    }
}

TEST(ConsoleBytes, set_text_colour_in_each_mode) {
    struct Case {
        uint8_t number;
        const char* terminal;
    };
    const std::vector<Case> cases = {
        {0, "\x1b[30;25m"},  {1, "\x1b[34;25m"},  {4, "\x1b[31;25m"}, {6, "\x1b[33;25m"},
        {7, "\x1b[37;25m"},  {8, "\x1b[90;25m"},  {9, "\x1b[94;25m"}, {12, "\x1b[91;25m"},
        {14, "\x1b[93;25m"}, {15, "\x1b[97;25m"}, {20, "\x1b[31;5m"}, {31, "\x1b[97;5m"},
        {128, "\x1b[30;5m"},
    };
    for (const Case& k : cases) {
        SCOPED_TRACE("colour number " + std::to_string(k.number));
        const ConsoleOps ops = [&](Console& c) { SetTextColour(c, k.number); };
        EXPECT_EQ(ConsoleBytes(ConsoleMode::Terminal, 0, ops), k.terminal);
        EXPECT_EQ(ConsoleBytes(ConsoleMode::TerminalNoColour, 0, ops), "");
        EXPECT_EQ(ConsoleBytes(ConsoleMode::Plain, 0, ops), "");
    }
}

TEST(ConsoleBytes, operations) {
    struct Case {
        const char* name;
        ConsoleMode mode;
        uint16_t pendingCode;
        ConsoleOps ops;
        std::string expected;
    };
    const auto clear = [](Console& c) { ClearToEndOfLine(c); };
    const auto status = [](Console& c) { StatusLine(c, "  Compacting Mesh Data"); };
    const auto hidden = [](Console& c) {
        WriteText(c, ShortText("text"));
        WriteText(c, 'c');
        WriteText(c, int32_t(7));
        WriteLine(c, "line");
        WriteLine(c, "");
    };
    // A name from a scene that holds terminal commands: a window title and a screen erase.
    const ShortText name("\x1b]2;owned\aX\x1b[2J\x7fY");
    const auto hostile = [name](Console& c) {
        if (c.mode == ConsoleMode::Terminal)
            StatusLine(c, " Processing: " + name);
        else
            WriteLine(c, name);
    };
    const auto colourThenRestore = [](Console& c) {
        SetTextColour(c, 4);
        RestoreConsole(c);
        RestoreConsole(c);
    };
    const std::vector<Case> cases = {
        {"clear_on_terminal", ConsoleMode::Terminal, 0, clear, "\x1b[K"},
        {"clear_on_terminal_without_colour", ConsoleMode::TerminalNoColour, 0, clear, "\x1b[K"},
        {"clear_on_plain", ConsoleMode::Plain, 0, clear, ""},
        {"status_line_on_terminal", ConsoleMode::Terminal, 0, status,
         "\x1b[K  Compacting Mesh Data\r"},
        {"status_line_on_plain", ConsoleMode::Plain, 0, status, "  Compacting Mesh Data\r"},
        {"lowest_number", ConsoleMode::Plain, 0,
         [](Console& c) { WriteText(c, int32_t(-2147483647 - 1)); }, "-2147483648"},
        {"line_of_255_bytes", ConsoleMode::Plain, 0,
         [](Console& c) { WriteLine(c, ShortText(std::string(255, 'x').c_str())); },
         std::string(255, 'x') + "\r\n"},
        {"failure_pending_hides_text", ConsoleMode::Terminal, 2, hidden, ""},
        {"failure_pending_colour_and_clear_go_out", ConsoleMode::Terminal, 2,
         [](Console& c) {
             SetTextColour(c, 4);
             WriteText(c, ShortText("hidden"));
             ClearToEndOfLine(c);
         },
         "\x1b[31;25m\x1b[K"},
        {"failure_pending_status_line_only_clears", ConsoleMode::Terminal, 5, status, "\x1b[K"},
        {"restore_after_colour_once", ConsoleMode::Terminal, 0, colourThenRestore,
         "\x1b[31;25m\x1b[0m"},
        {"restore_while_failure_pending", ConsoleMode::Terminal, 2, colourThenRestore,
         "\x1b[31;25m\x1b[0m"},
        {"restore_without_colour_set", ConsoleMode::Terminal, 0,
         [](Console& c) {
             WriteText(c, 'a');
             ClearToEndOfLine(c);
             RestoreConsole(c);
         },
         "a\x1b[K"},
        {"restore_without_colour_mode", ConsoleMode::TerminalNoColour, 0, colourThenRestore, ""},
        {"restore_on_plain", ConsoleMode::Plain, 0, colourThenRestore, ""},
        {"control_bytes_of_a_name_shown_as_marks_on_terminal", ConsoleMode::Terminal, 0, hostile,
         "\x1b[K Processing: ?]2;owned?X?[2J?Y\r"},
        {"control_bytes_of_a_name_shown_as_marks_without_colour", ConsoleMode::TerminalNoColour, 0,
         hostile, "?]2;owned?X?[2J?Y\r\n"},
        {"control_bytes_of_a_name_kept_on_plain", ConsoleMode::Plain, 0, hostile,
         "\x1b]2;owned\aX\x1b[2J\x7fY\r\n"},
    };
    for (const Case& k : cases) {
        SCOPED_TRACE(k.name);
        EXPECT_EQ(ConsoleBytes(k.mode, k.pendingCode, k.ops), k.expected);
    }
}

} // namespace

namespace {

// No byte sequence of a name can act on a terminal: C0, DEL and C1 controls, as bytes or as
// UTF-8, each become one '?', and so does every byte of no well-formed UTF-8 sequence (an
// overlong form, a surrogate, a code past U+10FFFF, a cut or lone byte), which a lenient decoder
// could read as a control; well-formed printable UTF-8, up to each limit, passes unchanged.
TEST(Console, terminal_sees_no_control_of_a_name) {
    const std::vector<std::pair<std::string, std::string>> cases = {
        {"plain text", "plain text"},
        {"a\x01\x1b[2J\x7f", "a??[2J?"},
        {"raw csi \x9b"
         "2J",
         "raw csi ?2J"},
        {"utf8 csi \xc2\x9b"
         "2J",
         "utf8 csi ?2J"},
        {"next line \xc2\x85 and padding \xc2\x80", "next line ? and padding ?"},
        {"\xc3\xa9t\xc3\xa9 \xe2\x82\xac \xf0\x9f\x98\x80 \xc2\xa0",
         "\xc3\xa9t\xc3\xa9 \xe2\x82\xac \xf0\x9f\x98\x80 \xc2\xa0"},
        {"limits \xe0\xa0\x80 \xed\x9f\xbf \xee\x80\x80 \xf0\x90\x80\x80 \xf4\x8f\xbf\xbf",
         "limits \xe0\xa0\x80 \xed\x9f\xbf \xee\x80\x80 \xf0\x90\x80\x80 \xf4\x8f\xbf\xbf"},
        {"overlong csi \xe0\x82\x9b"
         "31m",
         "overlong csi ???31m"},
        {"overlong \xc0\x9b \xc1\x81 \xf0\x80\x82\x9b", "overlong ?? ?? ????"},
        {"surrogate \xed\xa0\x80 \xed\xbf\xbf", "surrogate ??? ???"},
        {"past the last code \xf4\x90\x80\x80 \xf5\x80\x80\x80 \xff",
         "past the last code ???? ???? ?"},
        {"lone continuations \x85\xa9", "lone continuations ??"},
        {"cut sequence \xe2\x9b", "cut sequence ??"},
        {"cut before a control \xe2\x1b[2J", "cut before a control ??[2J"},
        {"latin-1 caf\xe9 ok", "latin-1 caf? ok"},
        {"lead at the end \xc2", "lead at the end ?"},
    };
    for (const auto& [in, expected] : cases) {
        SCOPED_TRACE(in);
        std::string out(in.size(), '\0');
        out.resize(ShownOnTerminal(in.data(), in.size(), &out[0]));
        EXPECT_EQ(out, expected);
        // A pipe or a file gets the name byte for byte.
        EXPECT_EQ(ConsoleBytes(ConsoleMode::Plain, 0,
                               [&](Console& c) { WriteText(c, ShortText(in.data(), in.size())); }),
                  in);
        EXPECT_EQ(ConsoleBytes(ConsoleMode::TerminalNoColour, 0,
                               [&](Console& c) { WriteLine(c, ShortText(in.data(), in.size())); }),
                  expected + "\r\n");
    }
}

} // namespace
