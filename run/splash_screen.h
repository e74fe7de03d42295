// The title picture that opens every run in a terminal.
#pragma once

#include "run/program_state.h"

// Shows the title picture for four to five seconds or until a key is pressed, and returns with
// the display back in text mode. Does nothing, and waits for nothing, unless the console is a
// terminal that can show it.
void SplashScreen(ProgramState& p);
