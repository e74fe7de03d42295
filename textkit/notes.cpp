/*
 * Builds the run's messages as text and gathers them in notes.held until WriteNotes sends them out
 * in one write. Warnings pass through Warning and Warn, which limits them, while failures go from
 * NoteFailure straight to Note, past that limit. NoteNow skips the queue, so its line can appear
 * before ones noted earlier.
 */
#include "textkit/notes.h"

#include "platform/dos_files.h"
#include "platform/host_io.h"
#include "textkit/console.h"
#include "textkit/work_file.h"

#include <cerrno>

std::string Spelled(const ShortText& name) { return dos::SpellingOf({name.data, name.len}); }

void Note(Notes& notes, const std::string& text) {
    const std::string line = "korvexa: " + text;
    std::string shown(line.size(), '\0');
    // The line feed is added after this step, so it is not treated as a control byte itself.
    shown.resize(ShownOnTerminal(line.data(), line.size(), &shown[0]));
    notes.held += shown + "\n";
}

void NoteNow(Notes& notes, const std::string& text) {
    if (notes.fd < 0) return Note(notes, text);
    const std::string line = "korvexa: " + text + "\n";
    WriteAll(notes.fd, line.data(), line.size());
}

std::string Warning(const Notes& notes, const std::string& text) {
    // A text shorter than the scene's name compares unequal and gets the prefix.
    const bool named = notes.scene.empty() || text.compare(0, notes.scene.size(), notes.scene) == 0;
    return "warning: " + (named ? text : notes.scene + ": " + text);
}

void Warn(Notes& notes, const std::string& text) {
    // Counting goes on past the limit: after 13 warnings ten are held and WriteNotes reports 3
    // more.
    if (++notes.warnings <= Notes::kMostNotes) Note(notes, Warning(notes, text));
}

void NoteFailure(Notes& notes, const IoFailure& failure) {
    if (!failure.action) return;
    std::string text = std::string("cannot ") + failure.action + " " + Spelled(failure.name);
    const bool rename = failure.newName.len > 0;
    if (rename) text += " to " + Spelled(failure.newName);
    text += ": " + (failure.why.len ? std::string(failure.why.data, failure.why.len)
                                    : dos::ReasonText(failure.error));
    if (rename && failure.newName == kWorkFile && failure.error == EEXIST)
        text += " (left by an earlier run? it may hold a complete world: rename or delete it)";
    if (failure.error == EXDEV) text += " (run korvexa from the scene's folder)";
    Note(notes, text);
}

void WriteNotes(Notes& notes) {
    if (notes.warnings > Notes::kMostNotes)
        notes.held += "korvexa: " + std::to_string(notes.warnings - Notes::kMostNotes) +
                      " more lines left out\n";
    if (notes.fd >= 0) WriteAll(notes.fd, notes.held.data(), notes.held.size());
    // Cleared even when fd is negative and nothing was written.
    notes.held.clear();
    notes.warnings = 0;
}
