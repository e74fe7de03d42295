/*
 * Gives the tests a scratch folder, byte-exact file access, a guard against hangs and ways to run
 * the program in-process with its output captured. TempDir moves the whole process into its
 * folder, so the relative names that tests and runs use land there while it lives. CapturedRun
 * hands a ProgramState the descriptor of a temporary file; ConsoleText later reads that file back,
 * and RunWhole, RunConversion and RunEach are built on the pair. The hang guard, and outside
 * Windows InChild, deal with code that may not return or that needs a process of its own.
 */
#include "tests/support.h"

#include "run/conversion_run.h"
#include "scene/world_header_writer.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <climits>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <dirent.h>
#include <fcntl.h>
#include <fstream>
#include <sstream>
#include <sys/stat.h>
#include <unistd.h>
#ifdef _WIN32
#include <filesystem>
#include <io.h>
#include <windows.h>
#else
#include <sys/wait.h>
#endif

TempDir::TempDir() {
    char cwd[4096];
    if (getcwd(cwd, sizeof cwd)) previous_ = cwd;
#ifdef _WIN32
    static unsigned serial = 0;
    const std::string base = std::filesystem::temp_directory_path().string() + "korvexa-test-" +
                             std::to_string(GetCurrentProcessId()) + "-";
    // The call that creates the folder is also the test for a free name: a name already taken
    // makes it fail, and the next serial is tried.
    do path_ = base + std::to_string(serial++);
    while (_mkdir(path_.c_str()) != 0);
#else
    // A writable array, because mkdtemp puts the chosen name over the X's in place.
    char pattern[] = "/tmp/korvexa-test-XXXXXX";
    if (!mkdtemp(pattern)) std::abort();
    path_ = pattern;
#endif
    if (chdir(path_.c_str()) != 0) std::abort();
}

TempDir::~TempDir() {
    // The process leaves the folder before it is removed. Going back to the remembered directory
    // also means that nested TempDirs must end in reverse order, as locals do.
    if (!previous_.empty() && chdir(previous_.c_str()) != 0) std::abort();
#ifdef _WIN32
    // Read-only files are part of some cases: they lose the attribute before going.
    std::error_code error;
    for (const auto& entry : std::filesystem::recursive_directory_iterator(path_, error))
        SetFileAttributesA(entry.path().string().c_str(), FILE_ATTRIBUTE_NORMAL);
    std::filesystem::remove_all(path_, error);
#else
    // Read-only entries are part of some cases: give write access back before removing.
    std::string command = "chmod -R u+w '" + path_ + "' 2>/dev/null; rm -rf '" + path_ + "'";
    // The commands are joined by a semicolon, so the status is that of rm alone; a chmod that
    // fails does not end the tests.
    if (std::system(command.c_str()) != 0) std::abort();
#endif
}

void WriteBytes(const std::string& path, const std::string& bytes) {
    std::ofstream out(path, std::ios::binary | std::ios::trunc);
    out << bytes;
    // A failed open also leaves the stream in a failed state, so this one check covers both
    // opening and writing.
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
    // lstat looks at the link itself, so a link whose target is gone still counts as existing.
    return lstat(path.c_str(), &st) == 0;
}

std::vector<std::string> Entries(const std::string& folder) {
    std::vector<std::string> names;
    if (DIR* d = opendir(folder.c_str())) {
        while (dirent* e = readdir(d))
            if (std::strcmp(e->d_name, ".") != 0 && std::strcmp(e->d_name, "..") != 0)
                names.push_back(e->d_name);
        closedir(d);
    }
    // readdir promises no order; sorting lets tests compare whole lists. A folder that cannot be
    // opened gives an empty list.
    std::sort(names.begin(), names.end());
    return names;
}

std::string Fixture(const std::string& name) {
    std::string path = std::string(KORVEXA_FIXTURES) + "/" + name;
    if (!Exists(path)) ADD_FAILURE() << "missing fixture " << path;
    return ReadBytes(path);
}

namespace {
// Filled when the guard is armed, so that the handler has nothing to format; longer messages are
// cut to 255 characters.
char hangMessage[256];
} // namespace

#ifdef _WIN32
namespace {
HANDLE hangTimer = nullptr;
void CALLBACK OnHang(void*, BOOLEAN) {
    std::fputs(hangMessage, stderr);
    std::fflush(stderr);
    ExitProcess(1);
}
} // namespace

void ArmHangGuard(unsigned seconds, const char* message) {
    std::snprintf(hangMessage, sizeof hangMessage, "%s", message);
    CreateTimerQueueTimer(&hangTimer, nullptr, OnHang, nullptr, DWORD(seconds) * 1000, 0,
                          WT_EXECUTEONLYONCE);
}

void DisarmHangGuard() {
    // INVALID_HANDLE_VALUE makes the deletion wait for a callback already running. The null check
    // allows disarming without arming, or twice.
    if (hangTimer) DeleteTimerQueueTimer(nullptr, hangTimer, INVALID_HANDLE_VALUE);
    hangTimer = nullptr;
}
#else
namespace {
void OnHang(int) {
    // Inside a signal handler only async-signal-safe calls are allowed, hence write and _exit in
    // place of stdio and exit.
    ssize_t ignored = write(STDERR_FILENO, hangMessage, std::strlen(hangMessage));
    (void)ignored;
    _exit(1);
}
} // namespace

void ArmHangGuard(unsigned seconds, const char* message) {
    std::snprintf(hangMessage, sizeof hangMessage, "%s", message);
    struct sigaction action = {};
    action.sa_handler = OnHang;
    sigaction(SIGALRM, &action, nullptr);
    // A process has one alarm: arming again replaces the earlier deadline.
    alarm(seconds);
}

void DisarmHangGuard() { alarm(0); }

std::string InChild(const std::function<std::string()>& body, unsigned seconds,
                    const char* message) {
    std::fflush(nullptr); // nothing buffered is written twice
    int ends[2];
    if (pipe(ends) != 0) return "no pipe";
    const pid_t child = fork();
    if (child < 0) return "no child";
    if (child == 0) {
        close(ends[0]);
        // fork does not pass a pending alarm on to the child, so the child arms its own.
        ArmHangGuard(seconds, message);
        std::string answer;
        try { // the child ends here, whatever its body does
            answer = body();
        } catch (...) {
            answer = "[an exception left the child's body]";
        }
        // write may take only part of a long answer, so the rest is offered again from where it
        // stopped.
        for (size_t at = 0; at < answer.size();) {
            const ssize_t n = write(ends[1], answer.data() + at, answer.size() - at);
            if (n <= 0) break;
            at += size_t(n);
        }
        // _exit keeps the child from running the exit handlers and static destructors it copied
        // from the test binary.
        _exit(0);
    }
    // While the parent held this end open, its read loop would never see the end of the pipe.
    close(ends[1]);
    std::string answer;
    char buffer[4096];
    // The pipe is drained before waitpid: a child whose answer exceeds the pipe's capacity blocks
    // in write until someone reads.
    for (ssize_t n; (n = read(ends[0], buffer, sizeof buffer)) > 0;)
        answer.append(buffer, size_t(n));
    close(ends[0]);
    int status = 0;
    waitpid(child, &status, 0); // the pipe's end came with the child's: it is ending
    if (WIFSIGNALED(status))
        return answer + "[the child ended by signal " + std::to_string(WTERMSIG(status)) + "]";
    if (!WIFEXITED(status) || WEXITSTATUS(status) != 0)
        return answer + "[the child ended with status " + std::to_string(WEXITSTATUS(status)) + "]";
    return answer;
}
#endif

std::string HostSpelling(std::string name) {
#ifdef _WIN32
    for (char& c : name)
        if (c == '/') c = '\\';
#endif
    return name;
}

std::string Dos(std::initializer_list<const char*> lines) {
    std::string text;
    // Dos({"a", "b"}) gives "a\r\nb\r\n"; an empty list gives an empty string.
    for (const char* line : lines) text += std::string(line) + "\r\n";
    return text;
}

CapturedRun::CapturedRun() {
#ifdef _WIN32
    // A name no other process has, and a file gone once closed.
    char folder[MAX_PATH], name[MAX_PATH];
    HANDLE h = INVALID_HANDLE_VALUE;
    if (GetTempPathA(MAX_PATH, folder) && GetTempFileNameA(folder, "kvx", 0, name))
        h = CreateFileA(name, GENERIC_READ | GENERIC_WRITE, 0, nullptr, CREATE_ALWAYS,
                        FILE_ATTRIBUTE_TEMPORARY | FILE_FLAG_DELETE_ON_CLOSE, nullptr);
    // The descriptor takes over the handle, so closing it also deletes the file. Binary mode keeps
    // CR LF as written.
    fd_ = h == INVALID_HANDLE_VALUE ? -1 : _open_osfhandle(intptr_t(h), _O_RDWR | _O_BINARY);
#else
    char pattern[] = "/tmp/korvexa-console-XXXXXX";
    fd_ = mkstemp(pattern);
    // The name goes at once, but the file lives on until the descriptor is closed, so nothing is
    // left behind even by an aborted test.
    unlink(pattern);
#endif
    if (fd_ < 0) std::abort();
    state_ = std::make_unique<ProgramState>(fd_, ConsoleMode::Plain);
}

CapturedRun::~CapturedRun() { close(fd_); }

// Gives the whole text since the start on each call, and may be called between steps of a run.
std::string CapturedRun::ConsoleText() const {
    FlushConsole(state_->console);
    // Read from the start, then back to the end for the run's next bytes.
    std::string text;
    char buffer[4096];
    const auto end = lseek(fd_, 0, SEEK_CUR);
    lseek(fd_, 0, SEEK_SET);
    for (int n; (n = int(read(fd_, buffer, sizeof buffer))) > 0;) text.append(buffer, size_t(n));
    lseek(fd_, end, SEEK_SET);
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

WholeRun RunEach(const std::vector<const char*>& words, const char* homeVariable) {
    // Only the descriptors of these two go to ConvertEach, which keeps console and standard error
    // apart.
    CapturedRun console, errors; // their files take what the call writes
    WholeRun whole;
    whole.status = ConvertEach(int(words.size()), words.data(), homeVariable,
                               console.state().console.fd, errors.state().console.fd);
    whole.console = console.ConsoleText();
    whole.notes = errors.ConsoleText();
    return whole;
}

// The address comes from the program's own constant; the other lines are spelled out, so a change
// to the banner's wording must be made here too.
std::string BannerText() {
    return "\r\nKORVEXA - Version 2.0\r\n"
           "turn and publish your 3D Studio scene into The Real WoRLd\r\n"
           "(c) 2026 The KORVEXA developers\r\n"
           "Email: korvexa@example.org\r\n"
           "URL  : " +
           std::string(kDistributionAddress) + "\r\n";
}
