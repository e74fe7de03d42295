// The conversion run: banner, source name, the two phases and the verdict.
#pragma once

#include "run/program_state.h"

// How a run ended, as its exit status.
enum : int { kRunSucceeded = 0, kRunFailed = 1, kRunNotStarted = 2 };

// Runs one conversion of the scene named by firstWord (null when the command line holds no
// word), with homeVariable the value of KORVEXA (null when unset). Its messages go to the
// console; why it failed, and its warnings, to p.notes. Answers kRunSucceeded after "Converting
// succeed.", kRunFailed after "Converting failed !", kRunNotStarted after the usage lines or a
// source that is not found.
int ConversionRun(ProgramState& p, const char* firstWord, const char* homeVariable);
