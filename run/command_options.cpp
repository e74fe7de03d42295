#include "run/command_options.h"

#include "platform/host_io.h"

#include <cstring>

namespace {

const char kUsage[] =
    "Usage: korvexa NAME\n"
    "Converts the 3D Studio ASCII scene NAME.ASC into the VRML 1.0 world NAME.WRL beside it.\n"
    "NAME may carry a folder; its extension, if any, and its letter case do not matter.\n"
    "Read when present: NAME.LST (object list: links and textures) beside the scene, and\n"
    "MATERIAL.DEF (material library) in the folder named by KORVEXA, else the current one.\n"
    "The work file TEMP.$$$ in the current folder holds the world while it is rewritten.\n"
    "\n"
    "Environment:\n"
    "  KORVEXA           the folder of MATERIAL.DEF\n"
    "  KORVEXA_NOSPLASH  not empty: no title picture\n"
    "  NO_COLOR          not empty: no colours in a terminal\n"
    "\n"
    "Exit status: 0 converted, 1 the conversion failed, 2 no name given or the scene not found.\n"
    "korvexa --version shows the version; man korvexa tells more.\n";

const char kVersion[] = "korvexa 2.0\n";

} // namespace

bool AnswerOption(const char* firstWord, int fd) {
    if (!firstWord) return false;
    const char* text = nullptr;
    if (std::strcmp(firstWord, "--help") == 0 || std::strcmp(firstWord, "-h") == 0)
        text = kUsage;
    else if (std::strcmp(firstWord, "--version") == 0)
        text = kVersion;
    if (!text) return false;
    WriteAll(fd, text, std::strlen(text));
    return true;
}
