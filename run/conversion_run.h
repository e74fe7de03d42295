// The conversion run: banner, source name, the two phases and the verdict.
#pragma once

#include "run/command_options.h"
#include "run/program_state.h"

// How a run ended, as its exit status; a run that an interrupt stopped ends with 128 and the
// signal's number.
enum : int { kRunSucceeded = 0, kRunFailed = 1, kRunNotStarted = 2 };

// Runs one conversion of the scene named by firstWord (null when the command line holds no
// word), with homeVariable the value of KORVEXA (null when unset). Its messages go to the
// console; why it failed, and its warnings, to p.notes. Answers kRunSucceeded after "Converting
// succeed.", kRunFailed after "Converting failed !", kRunNotStarted after the usage lines or a
// source that is not found, 128 + the signal's number when an interrupt stopped it. It waits
// its turn while another run uses its work file or its world. With forms, it writes the whole
// scene as glTF in those forms in place of the world.
int ConversionRun(ProgramState& p, const char* firstWord, const char* homeVariable,
                  const OutputForms& forms = OutputForms());

// Converts the scenes that the count words name (after the options that TakeOutputOptions takes),
// in turn, each as if in a call of its own: a
// ConversionRun on a fresh state writing to consoleFd, its lines for standard error to errorFd
// after its console; with more than one word, each warning names its scene. The title picture opens
// the first run that will convert, and no other. No word at all is one run without a name. Answers
// the highest status of the runs; an interrupt ends the call after the run it came in, with 128 +
// the signal's number.
int ConvertEach(int count, const char* const* words, const char* homeVariable, int consoleFd,
                int errorFd);
