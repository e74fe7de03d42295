// korvexa: converts a 3D Studio ASCII scene into a VRML 1.0 world.
#include "platform/host_io.h"
#include "platform/interrupts.h"
#include "run/command_options.h"
#include "run/conversion_run.h"

#include <memory>
#include <unistd.h>

int main(int argc, char** argv) {
    OpenStandardDescriptors();
    const char* firstWord = argc > 1 ? argv[1] : nullptr;
    if (AnswerOption(firstWord, STDOUT_FILENO)) return 0;

    // Ctrl-C, SIGTERM and SIGHUP stop the run at its next safe point.
    CatchInterrupts();
    QuietWriteSignals();

    auto state =
        std::make_unique<ProgramState>(STDOUT_FILENO, ConsoleModeOf(STDOUT_FILENO), STDERR_FILENO);
    const int status = ConversionRun(*state, firstWord, Environment("KORVEXA"));
    RestoreConsole(state->console);
    WriteNotes(state->notes);
    return status;
}
