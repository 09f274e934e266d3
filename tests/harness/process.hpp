// The harness that the tests and the benchmarks share, free of the test framework and of Xlib:
// starting programs, watching, waiting for and killing them, temporary folders, and bounded
// waits. Every wait is bounded; whatever times out throws HarnessError, and every destructor
// cleans up what it started. All timeouts given to it are multiplied by timeout_scale().
#pragma once

#include <sys/types.h>

#include <chrono>
#include <filesystem>
#include <functional>
#include <optional>
#include <ostream>
#include <stdexcept>
#include <string>
#include <vector>

#include "tests/harness/child_process.hpp"

namespace harness {

using std::chrono::milliseconds;

// A wait that ran out, a program that could not start, a request that failed.
class HarnessError : public std::runtime_error {
public:
    using std::runtime_error::runtime_error;
};

// ---------------------------------------------------------------------------------------------
// Time and folders

// Factor for every timeout, from DOVRANE_E2E_TIMEOUT_SCALE (default 1; e.g. 10 under valgrind).
double timeout_scale();
milliseconds scaled(milliseconds timeout);

// Polls `condition` (every few milliseconds) until it holds or `timeout` (scaled) has passed.
// Returns whether it held.
bool poll_until(const std::function<bool()>& condition, milliseconds timeout);

// A fresh private directory (canonical path, no symbolic links), removed with its contents when
// the object goes.
class TempDir {
public:
    TempDir();
    ~TempDir();
    TempDir(const TempDir&) = delete;
    TempDir& operator=(const TempDir&) = delete;

    const std::filesystem::path& path() const { return path_; }

private:
    std::filesystem::path path_;
};

// `library` as an entry of LD_PRELOAD. The loader splits that list at spaces and colons and has no
// way to escape them, so a library whose path holds one (a checkout in "My games", say) is named
// through a symbolic link in a temporary directory of its own that lasts as long as this process.
std::string preloadable(const std::filesystem::path& library);

// ---------------------------------------------------------------------------------------------
// Processes

using child_process::EnvironmentChanges;

struct LaunchOptions {
    std::filesystem::path program;            // a path, or a bare name looked up on PATH
    std::vector<std::string> arguments;       // not including the program name
    std::filesystem::path working_directory;  // empty: the caller's own
    EnvironmentChanges environment;           // applied over the calling process's environment
};

struct ExitStatus {
    bool exited = false;  // ended by returning or exit(); otherwise killed by `signal`
    int code = -1;
    int signal = 0;

    bool success() const { return exited && code == 0; }
    std::string describe() const;  // "exit status 1", "killed by signal 9 (Killed)"
};
std::ostream& operator<<(std::ostream& out, const ExitStatus& status);

// A started program. Its standard input is /dev/null; its standard output and error go to
// files that can be read at any time. It runs in its own process group, with SIGTERM, SIGINT
// and the other signals at their default actions (whatever the calling process inherited), and
// it is killed if the calling process dies. Neither copied nor moved.
class Process {
public:
    explicit Process(const LaunchOptions& options);  // throws HarnessError if it cannot start
    ~Process();                                      // kills the process group if still running
    Process(const Process&) = delete;
    Process& operator=(const Process&) = delete;

    pid_t pid() const { return pid_; }
    // The steady clock (CLOCK_MONOTONIC) just before the program was started.
    std::chrono::steady_clock::time_point started_at() const { return started_at_; }
    bool running();
    // The status once it has ended (checked without blocking).
    std::optional<ExitStatus> exit_status();

    // Waits for the end, asleep until it comes; std::nullopt if it is still running after
    // `timeout` (scaled).
    std::optional<ExitStatus> wait_for_exit(milliseconds timeout);
    // Waits for the end; on timeout kills the process group and throws HarnessError, which
    // names the program and quotes its standard error.
    ExitStatus wait(milliseconds timeout);

    void send_signal(int signal_number);  // to the process itself
    void kill();                          // SIGKILL to its whole group, then reaps it

    std::string standard_output() const;  // everything written so far
    std::string standard_error() const;
    const std::string& name() const { return name_; }

private:
    void reap(int wait_status);

    pid_t pid_ = -1;
    std::string name_;
    std::chrono::steady_clock::time_point started_at_;
    std::optional<ExitStatus> status_;
    std::filesystem::path output_file_;
    std::filesystem::path error_file_;
    std::optional<TempDir> capture_dir_;
};

// Runs to the end and returns status and output; throws HarnessError on timeout.
struct RunResult {
    ExitStatus status;
    std::string output;
    std::string error;
};
RunResult run(const LaunchOptions& options, milliseconds timeout);

// The text split into lines, without their line ends (a last line without one counts too).
std::vector<std::string> lines_of(const std::string& text);

}  // namespace harness
