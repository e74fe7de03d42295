#include "run/conversion_run.h"

#include "compact/output_compactor.h"
#include "platform/dos_files.h"
#include "platform/interrupts.h"
#include "platform/turns.h"
#include "run/splash_screen.h"
#include "scene/scene_scanner.h"
#include "scene/world_header_writer.h"
#include "textkit/text_ops.h"

#include <cstring>
#include <string>

namespace {

enum : uint8_t {
    kRed = 4,
    kBlinkingRed = 20,
    kLightRed = 12,
    kYellow = 14,
    kLightGreen = 10,
    kBrown = 6,
    kLightGrey = 7,
};

void Say(Console& c, uint8_t colour, const ShortText& text) {
    SetTextColour(c, colour);
    WriteText(c, text);
}

void WriteBanner(Console& c) {
    WriteLine(c, "");
    SetTextColour(c, kLightRed);
    WriteLine(c, "KORVEXA - Version 2.0");
    Say(c, kRed, "turn and publish your 3D Studio scene into The Real ");
    Say(c, kBlinkingRed, "W");
    Say(c, kRed, "o");
    Say(c, kBlinkingRed, "RL");
    Say(c, kRed, "d");
    WriteLine(c, "");
    SetTextColour(c, kYellow);
    WriteLine(c, "(c) 2026 The KORVEXA developers");
    WriteLine(c, "Email: korvexa@example.org");
    WriteLine(c, ShortText("URL  : ") + kDistributionAddress);
    SetTextColour(c, kLightGrey);
}

// The source's name as the run forms it: upper case, cut before the first '.' of its last
// component, so that "./duck" and "my.dir/testi" keep their folders.
ShortText FormBaseName(const char* word) {
    ShortText name = UpperText(ShortText(word));
    int last = 0; // the length of the folder part
    for (int i = 1; i <= name.Length(); i++)
        if (name.At(i) == '/' || name.At(i) == '\\') last = i;
    for (int i = last + 1; i <= name.Length(); i++)
        if (name.At(i) == '.') return LeftText(name, i - 1);
    return name;
}

void SayWaiting(void* notes, Turn turn) {
    NoteNow(*static_cast<Notes*>(notes), turn == Turn::Folder
                                             ? "waiting for another run in this folder"
                                             : "waiting for another run of this scene");
}

// How a run that an interrupt stopped ends: 128 and the signal's number, as a shell tells it.
int Interrupted(Notes& notes) {
    Note(notes, "interrupted");
    return 128 + InterruptSignal();
}

// The verdict: Converting succeed. or Converting failed !
void WriteVerdict(Console& c, bool failed) {
    WriteLine(c, "");
    SetTextColour(c, kBrown);
    WriteLine(c, failed ? "Converting failed !" : "Converting succeed.");
    SetTextColour(c, kLightGrey);
}

} // namespace

int ConversionRun(ProgramState& p, const char* firstWord, const char* homeVariable) {
    Console& c = p.console;
    SceneState& s = p.scene;
    SplashScreen(p);
    if (InterruptSignal()) return Interrupted(p.notes); // before any file is touched

    s.homeDir = homeVariable ? ShortText(homeVariable) : ShortText();
    if (s.homeDir.Length() > 0 && s.homeDir.At(s.homeDir.Length()) != '\\')
        s.homeDir = s.homeDir + "\\";

    WriteBanner(c);

    if (!firstWord || !*firstWord) {
        WriteLine(c, "");
        WriteLine(c, "Usage: korvexa sourcefile.asc <enter>");
        WriteLine(c, "Do not put .asc extension.");
        return kRunNotStarted;
    }

    s.baseName = FormBaseName(firstWord);
    // A name that no longer fits with its extension would be cut, and two cut names can meet
    // (a world written over its own source): such a source counts as not found.
    const bool fits = s.baseName.Length() + 4 <= ShortText::kCapacity;
    if (!fits || !FileExists(p.io, s.baseName + ".ASC")) {
        WriteText(c, s.baseName);
        WriteLine(c, ".ASC is not found !");
        if (fits) {
            KeepFailure(p.io);
            NoteFailure(p.notes, p.io.kept);
        } else {
            Note(p.notes, "cannot open " + std::string(firstWord) + ".ASC: the name is too long");
        }
        return kRunNotStarted;
    }
    if (homeVariable && *homeVariable && !dos::IsFolder({homeVariable, std::strlen(homeVariable)}))
        Warn(p.notes, std::string("KORVEXA names ") + homeVariable +
                          ", which is no folder: no material library is read");

    // Another run on the same work file or the same world goes first; this one then runs as if
    // it were alone.
    Turns turns;
    const ShortText scene = s.baseName + ".ASC";
    if (!TakeTurns(turns, {scene.data, scene.len}, SayWaiting, &p.notes)) {
        EndTurns(turns);
        WriteVerdict(c, true);
        return Interrupted(p.notes);
    }

    SetTextColour(c, kLightGreen);
    WriteLine(c, "PHASE 1 ON PROGRESS");
    s.listPresent = FileExists(p.io, s.baseName + ".LST");
    SetTextColour(c, kLightGrey);
    SceneScanner(s);
    const uint16_t firstStatus = TakeIoStatus(p.io);
    if (firstStatus != 0) KeepFailure(p.io);

    bool phase2Failed = false;
    if (firstStatus == 0) {
        WriteLine(c, "");
        SetTextColour(c, kLightGreen);
        WriteLine(c, "PHASE 2 ON PROGRESS");
        SetTextColour(c, kLightGrey);
        phase2Failed = !OutputCompactor(p.io, c, s.baseName);
    }

    const uint16_t secondStatus = TakeIoStatus(p.io);
    if (secondStatus != 0) KeepFailure(p.io);
    const bool failed = firstStatus != 0 || phase2Failed || secondStatus != 0;
    WriteVerdict(c, failed);
    EndTurns(turns);
    // An interrupt after the last read changed nothing: the run stands as it ended.
    if (failed && InterruptSignal()) return Interrupted(p.notes);
    NoteFailure(p.notes, p.io.kept);
    if (firstStatus == 0 && s.meshCount == 0)
        Warn(p.notes, Spelled(s.baseName + ".ASC") + " holds no triangle mesh: the world is empty");
    return failed ? kRunFailed : kRunSucceeded;
}
