// The conversion run: banner, source name, the two phases and the verdict.
#pragma once

#include "run/program_state.h"

// Runs one conversion of the scene named by firstWord (null when the command line holds no
// word), with homeVariable the value of KORVEXA (null when unset). Everything it has to say
// goes to the console; success or failure shows only in its verdict line.
void ConversionRun(ProgramState& p, const char* firstWord, const char* homeVariable);
