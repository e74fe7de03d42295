// The host's console services: descriptors, terminals and the environment.
#pragma once

#include <cstddef>

// Writes all the bytes, retrying interrupted and partial writes; stops quietly when the
// descriptor takes no more (a closed pipe, a full disk) and, once an interrupt came (see
// interrupts.h), when the other end takes nothing for a moment (a pipe nobody reads). Answers
// whether all went out. Async-signal-safe.
bool WriteAll(int fd, const char* bytes, size_t count);

// Opens the null device on each of standard input, output and error that is closed, so that no
// file the program opens can take its place. Call first.
void OpenStandardDescriptors();

// Makes a file-size limit reach the program's writes as a full disk, and a closed pipe as a
// console that is not there, rather than end the program.
void QuietWriteSignals();

// Whether the descriptor is a terminal.
bool IsTerminal(int fd);

// The value of an environment variable, or null when it is not set.
const char* Environment(const char* name);

// The terminal's size in character cells; 80 x 24 when it cannot tell.
void TerminalSize(int fd, int* columns, int* rows);
