// The options a user of today's systems tries first: --help, -h, and --version, -v, -V.
#pragma once

// When the first word is one of them, writes the usage or the version to fd and answers true;
// no file is touched. Any other word (or none) answers false: it names a scene.
bool AnswerOption(const char* firstWord, int fd);

// The forms a run writes besides, or in place of, the world: --glb and --gltf.
struct OutputForms {
    bool glb = false;  // NAME.GLB, binary glTF with its textures inside
    bool gltf = false; // NAME.GLTF with NAME.BIN and its textures beside it
    bool Any() const { return glb || gltf; }
};

// Takes the options that stand before the names: --glb, --gltf, and -- which ends them (the
// word after it is a name, whatever it looks like). Answers how many words it took.
int TakeOutputOptions(int count, const char* const* words, OutputForms& forms);
