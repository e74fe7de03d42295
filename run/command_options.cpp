/*
 * Matches command-line words against fixed option spellings, whole and case-sensitive, so an
 * unknown word is never rejected here but left to be taken as a scene name. main tries
 * AnswerOption on the first word alone and exits with 0 if it answers; otherwise ConvertEach calls
 * TakeOutputOptions and skips as many words as it reports. The two share no state.
 */
#include "run/command_options.h"

#include "platform/host_io.h"

#include <cstring>

namespace {

// The option spellings and exit statuses told here are repeated by hand from the comparisons below
// and the kRun values in conversion_run.h, so a change to either must be made here too.
const char kUsage[] =
    "Usage: korvexa NAME...\n"
    "       korvexa [--glb] [--gltf] [--] NAME...\n"
    "Converts the 3D Studio ASCII scene NAME.ASC into the VRML 1.0 world NAME.WRL beside it,\n"
    "for each NAME in turn. The extension .ASC may be left out; one given is cut. NAME may carry\n"
    "a folder, used as typed; the scene's own name is put in upper case and found in any case.\n"
    "Read when present: NAME.LST (object list: links and textures) beside the scene, and\n"
    "MATERIAL.DEF (material library) in the folder named by KORVEXA, else the current one.\n"
    "The work file TEMP.$$$ in the current folder is one more name of the world while it is\n"
    "rewritten. A new world takes its name only once complete and stored on the disk.\n"
    "\n"
    "Options, before the names:\n"
    "  --glb   write NAME.GLB in place of the world: the whole scene as binary glTF 2.0 (meshes\n"
    "          with texture coordinates, smoothing and a material per face, cameras, lights),\n"
    "          its textures inside\n"
    "  --gltf  write NAME.GLTF with NAME.BIN, its textures beside it; with --glb, both\n"
    "  --      ends the options: the next word is a name\n"
    "\n"
    "Environment:\n"
    "  KORVEXA           the folder of MATERIAL.DEF\n"
    "  KORVEXA_NOSPLASH  not empty: no title picture\n"
    "  KORVEXA_NOSYNC    not empty: a new world is not stored on the disk before it takes\n"
    "                    its name (for worlds one throws away)\n"
    "  NO_COLOR          not empty: no colours in a terminal\n"
    "\n"
    "Exit status: 0 converted, 1 the conversion failed, 2 no name given, the scene not found or\n"
    "its name matching two files; with several names, the highest of their runs.\n"
    "korvexa --version (or -v, -V) shows the version: a scene -V.ASC is named ./-V.\n"
    "man korvexa tells more.\n";

const char kVersion[] = "korvexa 2.0\n";

} // namespace

bool AnswerOption(const char* firstWord, int fd) {
    // strcmp must not be given null, which main passes when the command line holds no word.
    if (!firstWord) return false;
    const char* text = nullptr;
    if (std::strcmp(firstWord, "--help") == 0 || std::strcmp(firstWord, "-h") == 0)
        text = kUsage;
    else if (std::strcmp(firstWord, "--version") == 0 || std::strcmp(firstWord, "-v") == 0 ||
             std::strcmp(firstWord, "-V") == 0)
        text = kVersion;
    if (!text) return false;
    WriteAll(fd, text, std::strlen(text));
    return true;
}

int TakeOutputOptions(int count, const char* const* words, OutputForms& forms) {
    int taken = 0;
    // With a count of 0 no word is read and 0 is returned. Flags are only ever set, so a repeated
    // option changes nothing but is still counted.
    while (taken < count) {
        // For "--glb -- --gltf", the first pass sets glb and taken becomes 1; "--" then returns 2,
        // leaving "--gltf" as a name.
        const char* const word = words[taken];
        if (std::strcmp(word, "--glb") == 0)
            forms.glb = true;
        else if (std::strcmp(word, "--gltf") == 0)
            forms.gltf = true;
        else if (std::strcmp(word, "--") == 0)
            return taken + 1;
        else
            break;
        taken++;
    }
    // The word that stopped the loop is not counted, so it becomes the caller's first name.
    return taken;
}
