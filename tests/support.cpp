#include "tests/support.h"

#include "run/conversion_run.h"
#include "scene/world_header_writer.h"

#include <gtest/gtest.h>

#include <climits>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <sstream>
#include <sys/stat.h>
#include <unistd.h>

TempDir::TempDir() {
    char cwd[PATH_MAX];
    if (getcwd(cwd, sizeof cwd)) previous_ = cwd;
    char pattern[] = "/tmp/korvexa-test-XXXXXX";
    if (!mkdtemp(pattern)) std::abort();
    path_ = pattern;
    if (chdir(path_.c_str()) != 0) std::abort();
}

TempDir::~TempDir() {
    if (!previous_.empty() && chdir(previous_.c_str()) != 0) std::abort();
    // Read-only entries are part of some cases: give write access back before removing.
    std::string command = "chmod -R u+w '" + path_ + "' 2>/dev/null; rm -rf '" + path_ + "'";
    if (std::system(command.c_str()) != 0) std::abort();
}

void WriteBytes(const std::string& path, const std::string& bytes) {
    std::ofstream out(path, std::ios::binary | std::ios::trunc);
    out << bytes;
    if (!out) ADD_FAILURE() << "cannot write " << path;
}

std::string ReadBytes(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    std::ostringstream text;
    text << in.rdbuf();
    return text.str();
}

bool Exists(const std::string& path) {
    struct stat st;
    return lstat(path.c_str(), &st) == 0;
}

std::string Fixture(const std::string& name) {
    std::string path = std::string(KORVEXA_FIXTURES) + "/" + name;
    if (!Exists(path)) ADD_FAILURE() << "missing fixture " << path;
    return ReadBytes(path);
}

std::string Dos(std::initializer_list<const char*> lines) {
    std::string text;
    for (const char* line : lines) text += std::string(line) + "\r\n";
    return text;
}

CapturedRun::CapturedRun() {
    char pattern[] = "/tmp/korvexa-console-XXXXXX";
    fd_ = mkstemp(pattern);
    if (fd_ < 0) std::abort();
    unlink(pattern);
    state_ = std::make_unique<ProgramState>(fd_, ConsoleMode::Plain);
}

CapturedRun::~CapturedRun() { close(fd_); }

std::string CapturedRun::ConsoleText() const {
    FlushConsole(state_->console);
    std::string text;
    char buffer[4096];
    ssize_t n;
    off_t offset = 0;
    while ((n = pread(fd_, buffer, sizeof buffer, offset)) > 0) {
        text.append(buffer, size_t(n));
        offset += n;
    }
    return text;
}

WholeRun RunWhole(const char* firstWord, const char* homeVariable) {
    CapturedRun run;
    WholeRun whole;
    whole.status = ConversionRun(run.state(), firstWord, homeVariable);
    whole.console = run.ConsoleText();
    whole.notes = run.state().notes.held;
    return whole;
}

std::string RunConversion(const char* firstWord, const char* homeVariable) {
    return RunWhole(firstWord, homeVariable).console;
}

std::string BannerText() {
    return "\r\nKORVEXA - Version 2.0\r\n"
           "turn and publish your 3D Studio scene into The Real WoRLd\r\n"
           "(c) 2026 The KORVEXA developers\r\n"
           "Email: korvexa@example.org\r\n"
           "URL  : " +
           std::string(kDistributionAddress) + "\r\n";
}
