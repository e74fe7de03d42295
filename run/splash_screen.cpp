#include "run/splash_screen.h"

namespace {

// No graphics driver can be registered yet, so the picture is always skipped.
bool OpenSplashGraphics(int /*mode*/) { return false; }

} // namespace

void SplashScreen(ProgramState& /*p*/) {
    if (!OpenSplashGraphics(1)) return;
}
