// The run's lines for standard error: why it failed, and warnings that change nothing in it.
//
// They are held until the run's console is done and then written in one piece, so that standard
// output keeps its exact bytes and the explanation comes after the verdict.
#pragma once

#include "textkit/line_file.h"

#include <string>

struct Notes {
    static constexpr int kMostNotes = 10;

    explicit Notes(int descriptor) : fd(descriptor) {}

    int fd;           // where WriteNotes writes them
    int warnings = 0; // warnings given, also those left out
    std::string held;
    // In a call of several scenes, the name of the one being converted, which its warnings
    // begin with; empty when the call converts one.
    std::string scene;
};

// The name as the system sees it, for the lines noted (dos::SpellingOf).
std::string Spelled(const ShortText& name);

// Holds "korvexa: " and the text as one line, its controls shown as '?' (ShownOnTerminal).
void Note(Notes& notes, const std::string& text);

// Writes "korvexa: " and the text as one line at once (holds it when there is nowhere to write).
void NoteNow(Notes& notes, const std::string& text);

// "warning: " and the text, with notes.scene and ": " in front of a text that does not begin
// with it.
std::string Warning(const Notes& notes, const std::string& text);

// Holds "korvexa: " and the Warning. Past kMostNotes warnings, one line says how many more were
// left out; the lines of a failure are never left out, however many warnings came before.
void Warn(Notes& notes, const std::string& text);

// Holds the explanation of a failure: what was being done, the file's name as the system saw
// it, and the system's reason, with a hint where the usual causes have a remedy.
void NoteFailure(Notes& notes, const IoFailure& failure);

// Writes what is held and forgets it.
void WriteNotes(Notes& notes);
