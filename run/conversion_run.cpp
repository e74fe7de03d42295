#include "run/conversion_run.h"

#include "compact/output_compactor.h"
#include "gltf/gltf_writer.h"
#include "platform/dos_files.h"
#include "platform/interrupts.h"
#include "platform/turns.h"
#include "run/splash_screen.h"
#include "scene/material_library.h"
#include "scene/object_list.h"
#include "scene/scene_scanner.h"
#include "scene/world_header_writer.h"
#include "textkit/text_ops.h"

#include <cstring>
#include <initializer_list>
#include <memory>
#include <new>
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

// The length of a name's folder part: up to its last '/' or '\\'.
int FolderLength(const ShortText& name) {
    int length = 0;
    for (int i = 1; i <= name.Length(); i++)
        if (name.At(i) == '/' || name.At(i) == '\\') length = i;
    return length;
}

// The source's name as the run forms it. The folder part is the user's and stays as typed; the
// last component is put in upper case and cut: before a closing ".ASC" of any case, else before
// its first '.', so that "ship.v2.asc" names SHIP.V2 and "ship.ASC.bak" names SHIP.
ShortText FormBaseName(const char* word) {
    const ShortText typed(word);
    const int last = FolderLength(typed);
    const ShortText name = UpperText(ShortText(typed.data + last, size_t(typed.Length() - last)));
    int end = name.Length();
    if (end >= 4 && FindText(".ASC", ShortText(name.data + end - 4, 4)) == 1)
        end -= 4;
    else if (const int dot = FindText(".", name))
        end = dot - 1;
    return LeftText(typed, last) + LeftText(name, end);
}

void SayWaiting(void* notes, Turn turn) {
    NoteNow(*static_cast<Notes*>(notes), turn == Turn::Folder
                                             ? "waiting for another run in this folder"
                                             : "waiting for another run of this world");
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

// The host's spelling of a name as the run formed it, for the lines noted.
std::string AsTyped(const ShortText& name) {
    std::string text(name.data, name.len);
#ifndef _WIN32
    for (char& c : text)
        if (c == '\\') c = '/';
#endif
    return text;
}

// Notes the first of the names (in one folder) that the files on disk match in two spellings,
// neither of them the name's own: the run would have to choose. Answers whether it did.
bool NoteClash(Notes& notes, std::initializer_list<ShortText> names) {
    dos::Name spans[dos::kMostClashNames];
    int count = 0;
    for (const ShortText& name : names) spans[count++] = {name.data, size_t(name.len)};
    dos::Clash clash;
    if (!dos::FindClash(spans, count, &clash)) return false;
    Note(notes, AsTyped(names.begin()[clash.name]) + " matches both " + clash.one + " and " +
                    clash.other + ", whose names differ only in letter case: " +
                    (clash.folder ? "type the folder as it is spelled, or rename one of them"
                                  : "rename one of them"));
    return true;
}

// The glTF run: the scene read and written in each form asked for. False when it failed, with
// the status taken and its cause kept.
bool GltfPhase(ProgramState& p, const OutputForms& forms) {
    Console& c = p.console;
    SceneState& s = p.scene;
    const ShortText source = s.baseName + ".ASC";
    s.listPresent = FileExists(p.io, s.baseName + ".LST");
    bool first = true;
    for (const GltfForm form : {GltfForm::Binary, GltfForm::Text}) {
        if (!(form == GltfForm::Binary ? forms.glb : forms.gltf)) continue;
        if (!first) WriteLine(c, ""); // after the last status line
        SetTextColour(c, kLightGreen);
        WriteLine(c, ShortText("WRITING ") + s.baseName +
                         (form == GltfForm::Binary ? ".GLB" : ".GLTF"));
        SetTextColour(c, kLightGrey);
        OpenForReading(s.sceneIn, source);
        std::vector<ModelWarning> warnings;
        int32_t meshes = 0;
        const bool written = p.io.code == 0 && WriteGltf(s, form, warnings, meshes);
        CloseLineFile(s.sceneIn);
        if (TakeIoStatus(p.io) != 0 || !written) {
            KeepFailure(p.io);
            return false;
        }
        // The second form reads the same scene again: its warnings are told once.
        if (first)
            for (const ModelWarning& w : warnings)
                Warn(p.notes, Spelled(source) + " line " + std::to_string(w.line) + ": " + w.text);
        s.meshCount = meshes;
        first = false;
    }
    return true;
}

} // namespace

int ConversionRun(ProgramState& p, const char* firstWord, const char* homeVariable,
                  const OutputForms& forms) {
    Console& c = p.console;
    SceneState& s = p.scene;
    s.homeDir = homeVariable ? ShortText(homeVariable) : ShortText();
    if (s.homeDir.Length() > 0 && s.homeDir.At(s.homeDir.Length()) != '\\')
        s.homeDir = s.homeDir + "\\";
    // A folder too long for MATERIAL.DEF to follow it would be cut into another name.
    if (const size_t home = homeVariable ? std::strlen(homeVariable) : 0)
        s.homeTooLong =
            home + (homeVariable[home - 1] == '\\' ? 0 : 1) + 12 > size_t(ShortText::kCapacity);

    if (!firstWord || !*firstWord) {
        WriteBanner(c);
        WriteLine(c, "");
        WriteLine(c, "Usage: korvexa sourcefile.asc <enter>");
        WriteLine(c, "Do not put .asc extension.");
        return kRunNotStarted;
    }

    // Whether the run will convert is known before the title picture, so that a name that
    // finds nothing is answered at once.
    s.baseName = FormBaseName(firstWord);
    // A name that no longer fits with its extension would be cut, and two cut names can meet
    // (a world written over its own source): such a source counts as not found.
    const bool fits = s.baseName.Length() + 4 <= ShortText::kCapacity;
    const ShortText source = s.baseName + ".ASC";
    const bool found = fits && FileExists(p.io, source);
    // The names the run will use, where two spellings could stand for one. The library beside
    // the scene is looked for in the same reading of the folder: a large folder's reading is
    // dear.
    // A glTF run's turn and names are those of its first file.
    const ShortText list = s.baseName + ".LST", world = s.baseName + (!forms.Any() ? ".WRL"
                                                                      : forms.glb  ? ".GLB"
                                                                                   : ".GLTF");
    const ShortText library = s.homeDir + "MATERIAL.DEF";
    const bool beside = LeftText(s.baseName, FolderLength(s.baseName)) == s.homeDir;
    bool clash = false;
    if (fits && !found)
        clash = NoteClash(p.notes, {source});
    else if (found && beside && !s.homeTooLong)
        clash = NoteClash(p.notes, {source, list, world, library});
    else if (found)
        clash = NoteClash(p.notes, {source, list, world}) ||
                (!s.homeTooLong && NoteClash(p.notes, {library}));
    if (found && !clash && p.titlePending) {
        p.titlePending = false;
        SplashScreen(p);
    }
    if (InterruptSignal()) return Interrupted(p.notes); // before any file is touched
    WriteBanner(c);
    if (clash) return kRunNotStarted;
    if (!found) {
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
    if (p.severalScenes) p.notes.scene = Spelled(source);
    if (homeVariable && *homeVariable && !dos::IsFolder({homeVariable, std::strlen(homeVariable)}))
        Warn(p.notes, std::string("KORVEXA names ") + homeVariable +
                          ", which is no folder: no material library is read");

    // Another run on the same work file or the same world goes first; this one then runs as if
    // it were alone.
    Turns turns;
    if (!TakeTurns(turns, {world.data, world.len}, SayWaiting, &p.notes)) {
        EndTurns(turns);
        WriteVerdict(c, true);
        return Interrupted(p.notes);
    }
    if (turns.untaken)
        NoteNow(p.notes, Warning(p.notes, "runs in this folder cannot take turns here"));

    if (forms.Any()) {
        bool failed = true;
        // Memory that runs out in the writing's library is a failed run like any other.
        try {
            failed = !GltfPhase(p, forms);
        } catch (const std::bad_alloc&) {
            FailWith(p.io, dos::kOutOfMemory, "create", world, ENOMEM);
            TakeIoStatus(p.io);
            KeepFailure(p.io);
        }
        WriteVerdict(c, failed);
        EndTurns(turns);
        if (failed && InterruptSignal()) return Interrupted(p.notes);
        NoteFailure(p.notes, p.io.kept);
        if (!failed && s.meshCount == 0)
            Warn(p.notes,
                 Spelled(s.baseName + ".ASC") + " holds no triangle mesh: the glTF has no mesh");
        return failed ? kRunFailed : kRunSucceeded;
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
    if (firstStatus == 0) {
        WarnOfBlackObjects(s); // before the list's lines, which may be many
        WarnOfUnusedListLines(s);
    }
    return failed ? kRunFailed : kRunSucceeded;
}

int ConvertEach(int count, const char* const* words, const char* homeVariable, int consoleFd,
                int errorFd) {
    OutputForms forms;
    const int options = TakeOutputOptions(count, words, forms);
    count -= options, words += options;
    const ConsoleMode mode = ConsoleModeOf(consoleFd);
    bool titlePending = true;
    int highest = kRunSucceeded;
    for (int i = 0; i < count || i == 0; i++) {
        // Each run on a state of its own, as if it were a call of its own.
        auto p = std::make_unique<ProgramState>(consoleFd, mode, errorFd);
        p->titlePending = titlePending;
        p->textAbove = i > 0;
        p->severalScenes = count > 1;
        const int status = ConversionRun(*p, i < count ? words[i] : nullptr, homeVariable, forms);
        titlePending = p->titlePending;
        RestoreConsole(p->console);
        const bool more = i + 1 < count;
        // An interrupt that came after a run's last read leaves that run standing, but no
        // further run starts.
        if (more && status < 128 && InterruptSignal()) Note(p->notes, "interrupted");
        WriteNotes(p->notes);
        if (status >= 128) return status;
        if (more && InterruptSignal()) return 128 + InterruptSignal();
        if (status > highest) highest = status;
    }
    return highest;
}
