// Starting, watching, waiting for and killing programs; temporary directories and the timeout
// scale.
#include "tests/harness/process.hpp"

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <sys/prctl.h>
#include <sys/syscall.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <sstream>
#include <thread>
#include <utility>

namespace harness {

namespace fs = std::filesystem;
using Clock = std::chrono::steady_clock;

// The factor that stretches every timeout in this file; unset or empty counts as 1. It is read
// from the environment again on each call.
double timeout_scale() {
    const char* text = std::getenv("DOVRANE_E2E_TIMEOUT_SCALE");
    if (text == nullptr || *text == '\0') {
        return 1.0;
    }
    char* end = nullptr;
    const double scale = std::strtod(text, &end);
    // The whole text must be a number: "1.5x" leaves end at the x and is refused. Writing the test
    // as !(scale > 0) also refuses NaN, which scale <= 0 would let through.
    if (end == text || *end != '\0' || !(scale > 0)) {
        throw HarnessError(std::string("DOVRANE_E2E_TIMEOUT_SCALE is not a positive number: ") + text);
    }
    return scale;
}

// With a scale of 2.5, 10 s becomes 25000 ms; a fraction of a millisecond is cut off.
milliseconds scaled(milliseconds timeout) {
    return milliseconds(static_cast<milliseconds::rep>(static_cast<double>(timeout.count()) * timeout_scale()));
}

// The condition is tried before the clock is looked at, so it runs at least once even with a zero
// timeout, and once more after the last sleep. The timeout is scaled here, so callers pass it
// unscaled.
bool poll_until(const std::function<bool()>& condition, milliseconds timeout) {
    const auto deadline = Clock::now() + scaled(timeout);
    while (true) {
        if (condition()) {
            return true;
        }
        if (Clock::now() >= deadline) {
            return false;
        }
        std::this_thread::sleep_for(milliseconds(5));
    }
}

// ---------------------------------------------------------------------------------------------

TempDir::TempDir() {
    std::string pattern = (fs::temp_directory_path() / "dovrane-harness-XXXXXX").string();
    // mkdtemp writes the name it chose over the X's in pattern, so pattern is the real path
    // afterwards.
    if (mkdtemp(pattern.data()) == nullptr) {
        throw HarnessError("cannot create a temporary directory: " + std::string(std::strerror(errno)));
    }
    path_ = fs::canonical(pattern);
}

// The dynamic linker splits its preload list at spaces and colons and offers no escape, so a
// library with such a path is reached through a symlink in a temporary directory instead.
std::string preloadable(const fs::path& library) {
    const auto splits_the_list = [](const std::string& path) {
        return path.find_first_of(" :\t\n") != std::string::npos;
    };
    if (!splits_the_list(library.string())) {
        return library.string();
    }
    // Static, because the returned path must stay usable after this call; the links go when the
    // test process exits normally.
    static const TempDir links;
    const fs::path link = links.path() / library.filename();
    std::error_code ignored;
    // create_symlink fails on a name that exists, as on a second call for the same library. Links
    // are named by file name alone, so a later library of the same name takes over the link.
    fs::remove(link, ignored);
    // A relative target would be resolved from the link's own directory, hence absolute.
    fs::create_symlink(fs::absolute(library), link);
    if (splits_the_list(link.string())) {
        throw HarnessError("cannot preload " + library.string() + ": the temporary directory " + links.path().string() +
                           " has a space or a colon in its path too");
    }
    return link.string();
}

TempDir::~TempDir() {
    if (!path_.empty()) {
        // A failed removal is dropped, since an exception leaving a destructor would end the test
        // process.
        std::error_code ignored;
        fs::remove_all(path_, ignored);
    }
}

// ---------------------------------------------------------------------------------------------

std::string ExitStatus::describe() const {
    if (exited) {
        return "exit status " + std::to_string(code);
    }
    return "killed by signal " + std::to_string(signal) + " (" + strsignal(signal) + ")";
}

std::ostream& operator<<(std::ostream& out, const ExitStatus& status) { return out << status.describe(); }

namespace {

using child_process::environment_with;
using child_process::exec_pointers;
using child_process::read_whole_file;

// Searches PATH in the parent, before the fork, where allocating and throwing are still allowed. A
// name with a slash is taken as it is; if relative, execve resolves it after the child's chdir.
fs::path find_program(const fs::path& program) {
    if (program.string().find('/') != std::string::npos) {
        return program;
    }
    const char* search = std::getenv("PATH");
    std::istringstream directories(search != nullptr ? search : "/usr/local/bin:/usr/bin:/bin");
    std::string directory;
    while (std::getline(directories, directory, ':')) {
        // An empty element means the current directory, as in a shell: "/opt/bin::/bin" tries
        // /opt/bin, then ".", then /bin.
        const fs::path candidate = fs::path(directory.empty() ? "." : directory) / program;
        if (access(candidate.c_str(), X_OK) == 0) {
            return candidate;
        }
    }
    throw HarnessError("cannot start " + program.string() +
                       ": not found on PATH (the test packages are listed in scripts/packages/)");
}

// Runs in the forked child, so only async-signal-safe calls; reports a failure through
// `report` (close-on-exec, so a successful exec closes it empty).
[[noreturn]] void become(const char* program, char* const* argv, char* const* envp, const char* working_directory,
                         const char* output_file, const char* error_file, pid_t parent, int report) {
    auto fail = [report](int error) {
        [[maybe_unused]] ssize_t written = write(report, &error, sizeof error);
        _exit(127);
    };
    // A process group of its own, numbered by the child's pid, is what lets Process::kill reach
    // the program's descendants too.
    setpgid(0, 0);
    // Nothing the harness starts may outlive a test process that crashed or was killed.
    prctl(PR_SET_PDEATHSIG, SIGKILL);
    // The parent may have died between fork and prctl, and then no death signal would ever come; a
    // changed parent pid shows that.
    if (getppid() != parent) {
        _exit(127);
    }
    // A test run from a background job inherits ignored SIGINT and friends; programs under test
    // must meet signals the way they would when started by a player.
    struct sigaction plain{};
    plain.sa_handler = SIG_DFL;
    for (int signal_number = 1; signal_number < NSIG; ++signal_number) {
        if (signal_number != SIGKILL && signal_number != SIGSTOP) {
            sigaction(signal_number, &plain, nullptr);
        }
    }
    // The signal mask survives exec as well, so signals blocked in the test process would stay
    // blocked in the program.
    sigset_t none;
    sigemptyset(&none);
    sigprocmask(SIG_SETMASK, &none, nullptr);

    const int input = open("/dev/null", O_RDONLY);
    const int output = open(output_file, O_WRONLY | O_CREAT | O_TRUNC, 0600);
    const int error = open(error_file, O_WRONLY | O_CREAT | O_TRUNC, 0600);
    if (input < 0 || output < 0 || error < 0 || dup2(input, 0) < 0 || dup2(output, 1) < 0 || dup2(error, 2) < 0) {
        fail(errno);
    }
    if (*working_directory != '\0' && chdir(working_directory) != 0) {
        fail(errno);
    }
    execve(program, argv, envp);
    fail(errno);
    _exit(127);
}

}  // namespace

Process::Process(const LaunchOptions& options) : name_(options.program.filename().string()) {
    const fs::path program = find_program(options.program);
    capture_dir_.emplace();
    output_file_ = capture_dir_->path() / "stdout";
    error_file_ = capture_dir_->path() / "stderr";

    // Every string the child needs is built before the fork, because the child must not allocate.
    // The pointer arrays refer into these vectors, which must not change until exec.
    std::vector<std::string> argument_strings{program.string()};
    argument_strings.insert(argument_strings.end(), options.arguments.begin(), options.arguments.end());
    std::vector<std::string> environment_strings = environment_with(options.environment);
    const std::vector<char*> argv = exec_pointers(argument_strings);
    const std::vector<char*> envp = exec_pointers(environment_strings);
    const std::string working_directory = options.working_directory.string();
    const std::string output_file = output_file_.string();
    const std::string error_file = error_file_.string();

    int report[2];
    if (pipe2(report, O_CLOEXEC) != 0) {
        throw HarnessError("cannot start " + name_ + ": " + std::strerror(errno));
    }
    const pid_t parent = getpid();
    started_at_ = Clock::now();
    pid_ = fork();
    if (pid_ < 0) {
        const int error = errno;
        close(report[0]);
        close(report[1]);
        throw HarnessError("cannot start " + name_ + ": " + std::strerror(error));
    }
    if (pid_ == 0) {
        close(report[0]);
        become(program.c_str(), argv.data(), envp.data(), working_directory.c_str(), output_file.c_str(),
               error_file.c_str(), parent, report[1]);
    }
    // The read below sees end of file only when no write end is left open, so the parent gives up
    // its own copy first.
    close(report[1]);
    int child_error = 0;
    ssize_t got;
    do {
        got = read(report[0], &child_error, sizeof child_error);
    } while (got < 0 && errno == EINTR);
    close(report[0]);
    // A successful exec closes the pipe empty and got is 0; otherwise the child's errno arrives.
    // Returning only after that also means the child's process group already exists.
    if (got > 0) {
        int wait_status = 0;
        // The constructor throws here, so the destructor will not run; the failed child has to be
        // reaped on the spot.
        waitpid(pid_, &wait_status, 0);
        pid_ = -1;
        throw HarnessError("cannot start " + program.string() + " in '" + working_directory +
                           "': " + std::strerror(child_error));
    }
}

Process::~Process() {
    if (pid_ > 0 && !status_) {
        kill();
    }
}

void Process::reap(int wait_status) {
    ExitStatus status;
    if (WIFEXITED(wait_status)) {
        status.exited = true;
        status.code = WEXITSTATUS(wait_status);
    } else {
        status.signal = WTERMSIG(wait_status);
    }
    status_ = status;
}

// Collects the exit without blocking and keeps it, as waitpid gives a status only once. While the
// program runs, waitpid returns 0 and the result stays empty.
std::optional<ExitStatus> Process::exit_status() {
    if (!status_ && pid_ > 0) {
        int wait_status = 0;
        pid_t done;
        do {
            done = waitpid(pid_, &wait_status, WNOHANG);
        } while (done < 0 && errno == EINTR);
        if (done == pid_) {
            reap(wait_status);
        }
    }
    return status_;
}

bool Process::running() { return pid_ > 0 && !exit_status(); }

std::optional<ExitStatus> Process::wait_for_exit(milliseconds timeout) {
    if (exit_status() || pid_ <= 0) {
        return status_;
    }
    // The process's descriptor turns readable when it ends, so the wait is a sleep, which keeps
    // the waiting process off a machine that is being measured. A kernel without it is polled.
    const int ended = static_cast<int>(syscall(SYS_pidfd_open, pid_, 0));
    if (ended < 0) {
        poll_until([this] { return exit_status().has_value(); }, timeout);
        return exit_status();
    }
    const auto deadline = Clock::now() + scaled(timeout);
    for (;;) {
        // Rounded up, so that 0.4 ms left waits 1 ms instead of waking before the deadline. An
        // interrupted poll comes back here and waits only for the remainder.
        const auto left = std::chrono::ceil<milliseconds>(deadline - Clock::now());
        pollfd watch{ended, POLLIN, 0};
        if (poll(&watch, 1, static_cast<int>(std::max<milliseconds::rep>(0, left.count()))) >= 0 || errno != EINTR) {
            break;
        }
    }
    close(ended);
    // Whether poll woke for the exit or for the timeout is not examined; asking for the status
    // settles both.
    return exit_status();
}

// A timeout is an error here, unlike in wait_for_exit: the program is killed first, so the message
// carries all it wrote to standard error.
ExitStatus Process::wait(milliseconds timeout) {
    if (const auto status = wait_for_exit(timeout)) {
        return *status;
    }
    kill();
    throw HarnessError(name_ + " did not end within " + std::to_string(scaled(timeout).count()) +
                       " ms and was killed; its standard error:\n" + standard_error());
}

void Process::send_signal(int signal_number) {
    // A program that has ended is left alone without an error. One that ends just after the check
    // keeps its pid until reaped, so the signal cannot hit a stranger.
    if (running() && ::kill(pid_, signal_number) != 0) {
        throw HarnessError("cannot signal " + name_ + ": " + std::strerror(errno));
    }
}

void Process::kill() {
    // Once reaped, the pid may belong to another process, so nothing is signalled after a status
    // is recorded.
    if (pid_ <= 0 || status_) {
        return;
    }
    ::kill(-pid_, SIGKILL);  // the group: whatever it started goes too
    ::kill(pid_, SIGKILL);
    int wait_status = 0;
    pid_t done;
    do {
        // Blocking is fine after SIGKILL, and it leaves no zombie behind.
        done = waitpid(pid_, &wait_status, 0);
    } while (done < 0 && errno == EINTR);
    if (done == pid_) {
        reap(wait_status);
    }
}

// Read afresh from the capture file on each call, so it also works while the program runs, giving
// what has been written so far.
std::string Process::standard_output() const { return read_whole_file(output_file_); }
std::string Process::standard_error() const { return read_whole_file(error_file_); }

RunResult run(const LaunchOptions& options, milliseconds timeout) {
    Process process(options);
    const ExitStatus status = process.wait(timeout);
    return RunResult{status, process.standard_output(), process.standard_error()};
}

// A final newline adds no empty line, but blank lines inside count: "a\n\nb\n" gives "a", "" and
// "b". Empty text gives no lines, so front() needs a check first.
std::vector<std::string> lines_of(const std::string& text) {
    std::vector<std::string> lines;
    std::istringstream in(text);
    std::string line;
    while (std::getline(in, line)) {
        lines.push_back(line);
    }
    return lines;
}

}  // namespace harness
