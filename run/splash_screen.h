// The title picture that opens every run in a terminal.
#pragma once

#include "platform/keyboard_clock.h"
#include "run/program_state.h"

#include <cstddef>
#include <cstdint>

// Shows the title picture for four to five seconds or until a key is pressed, and returns with
// the display back in text mode. Does nothing, and waits for nothing, unless the console is a
// terminal that can show it. The text screen is left empty, unless p.textAbove asks to keep
// what earlier runs of the call wrote.
void SplashScreen(ProgramState& p);

// Returns once the clock's seconds value has changed count times, or as soon as a key with a
// nonzero code has been read (so an extended key ends it one pass after its 0). Every change
// counts, across minutes, hours and midnight. The key is discarded.
void WaitSecondsOrKey(uint16_t count, const KeyboardAndClock& devices);

// The title picture in the graphics library's image layout (platform/ega_screen.h), 411 x 306
// pixels, built into the program from assets/title_picture.bin.
extern const uint8_t kTitlePicture[];
extern const size_t kTitlePictureSize;
