// Helpers of the tests: temporary folders, files as byte strings, whole runs in-process.
#pragma once

#include "run/program_state.h"

#include <cstdio>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#ifdef _WIN32
#include <direct.h>
// The POSIX calls the tests make, as far as Windows has them: folders have no mode, and there
// are no links to tell apart from their targets.
inline int mkdir(const char* path, int) { return _mkdir(path); }
#define lstat stat
#endif

// A fresh folder under /tmp that is the current directory while the object lives; removed with
// everything in it afterwards.
class TempDir {
  public:
    TempDir();
    ~TempDir();
    TempDir(const TempDir&) = delete;
    TempDir& operator=(const TempDir&) = delete;
    const std::string& path() const { return path_; }

  private:
    std::string path_;
    std::string previous_;
};

void WriteBytes(const std::string& path, const std::string& bytes);
std::string ReadBytes(const std::string& path); // "" for a missing file
bool Exists(const std::string& path);
std::vector<std::string> Entries(const std::string& folder); // its entries' names, sorted
std::string Fixture(const std::string& name);                // the bytes of tests/fixtures/name

// Ends the test binary, writing the message, unless DisarmHangGuard comes within the seconds: a
// run that hangs cannot report through the test framework.
void ArmHangGuard(unsigned seconds, const char* message);
void DisarmHangGuard();

#ifndef _WIN32
// Runs body in a child process of its own (for limits on a whole process: its memory, the size
// of its files) and answers what it answered, or a text saying how the child ended otherwise.
// The child ends the test binary's way after the seconds, with the message.
std::string InChild(const std::function<std::string()>& body, unsigned seconds,
                    const char* message);
#endif

// A name as this host spells it in messages: with '\' for '/' on Windows.
std::string HostSpelling(std::string name);

// Lines joined with CR LF after each one, as the DOS tools write them.
std::string Dos(std::initializer_list<const char*> lines);

// A ProgramState whose plain console writes into a temporary file.
struct CapturedRun {
    CapturedRun();
    ~CapturedRun();
    std::string ConsoleText() const;
    ProgramState& state() { return *state_; }

  private:
    int fd_;
    std::unique_ptr<ProgramState> state_;
};

// Runs one whole conversion in the current directory and answers what the console showed.
std::string RunConversion(const char* firstWord, const char* homeVariable = nullptr);

// A whole run's console, its lines for standard error and its exit status.
struct WholeRun {
    std::string console, notes;
    int status;
};
WholeRun RunWhole(const char* firstWord, const char* homeVariable = nullptr);

// A whole call with several names (ConvertEach): its console, its standard error and its exit
// status.
WholeRun RunEach(const std::vector<const char*>& words, const char* homeVariable = nullptr);

// The console text of the banner, as a plain console shows it.
std::string BannerText();
