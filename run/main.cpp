// korvexa: converts 3D Studio ASCII scenes into VRML 1.0 worlds.
#include "platform/host_io.h"
#include "platform/interrupts.h"
#include "run/command_options.h"
#include "run/conversion_run.h"

#include <unistd.h>

int main(int argc, char** argv) {
    OpenStandardDescriptors();
    if (AnswerOption(argc > 1 ? argv[1] : nullptr, STDOUT_FILENO)) return 0;

    // Ctrl-C, SIGTERM and SIGHUP stop the run at its next safe point.
    CatchInterrupts();
    QuietWriteSignals();

    return ConvertEach(argc - 1, argv + 1, Environment("KORVEXA"), STDOUT_FILENO, STDERR_FILENO);
}
