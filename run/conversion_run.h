// The conversion run: banner, source name, the two phases and the verdict.
#pragma once

#include "run/program_state.h"

// How a run ended, as its exit status; a run that an interrupt stopped ends with 128 and the
// signal's number.
enum : int { kRunSucceeded = 0, kRunFailed = 1, kRunNotStarted = 2 };

// Runs one conversion of the scene named by firstWord (null when the command line holds no
// word), with homeVariable the value of KORVEXA (null when unset). Its messages go to the
// console; why it failed, and its warnings, to p.notes. Answers kRunSucceeded after "Converting
// succeed.", kRunFailed after "Converting failed !", kRunNotStarted after the usage lines or a
// source that is not found, 128 + the signal's number when an interrupt stopped it. It waits
// its turn while another run uses its work file or its world.
int ConversionRun(ProgramState& p, const char* firstWord, const char* homeVariable);
