// The options a user of today's systems tries first: --help, -h, and --version, -v, -V.
#pragma once

// When the first word is one of them, writes the usage or the version to fd and answers true;
// no file is touched. Any other word (or none) answers false: it names a scene.
bool AnswerOption(const char* firstWord, int fd);
