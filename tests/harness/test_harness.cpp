// The shared harness held to what the tests and the benchmarks rely on: a started program's
// status, output and surroundings read back as they were, every signal at its default and none
// blocked, every wait stretched by the time-out scale, nothing left running after a time-out or
// after the test process that started it dies, a failed start reported, and the benchmarks' median.
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdlib>
#include <fstream>
#include <optional>
#include <ostream>
#include <string>
#include <utility>
#include <vector>

#include "tests/harness/process.hpp"
#include "tests/harness/statistics.hpp"

namespace harness {
namespace {

using namespace std::chrono_literals;

LaunchOptions shell(const std::string& script) { return LaunchOptions{"sh", {"-c", script}, {}, {}}; }

struct Ending {
    const char* name;
    const char* script;
    bool exited;
    int code;
    int signal;
    const char* described;
};

void PrintTo(const Ending& ending, std::ostream* out) { *out << ending.name; }

class HowAProgramEnds : public ::testing::TestWithParam<Ending> {};

TEST_P(HowAProgramEnds, IsReadBackWithItsOutput) {
    const Ending& ending = GetParam();
    const RunResult result = run(shell(ending.script), 10s);
    EXPECT_EQ(result.status.exited, ending.exited);
    EXPECT_EQ(result.status.code, ending.code);
    EXPECT_EQ(result.status.signal, ending.signal);
    EXPECT_EQ(result.status.describe(), ending.described);
    EXPECT_EQ(result.output, "to standard output\n");
    EXPECT_EQ(result.error, "to standard error\n");
}

INSTANTIATE_TEST_SUITE_P(
    Endings, HowAProgramEnds,
    ::testing::Values(Ending{"Success", "echo to standard output; echo to standard error >&2", true, 0, 0,
                             "exit status 0"},
                      Ending{"ExitStatus", "echo to standard output; echo to standard error >&2; exit 3", true, 3, 0,
                             "exit status 3"},
                      Ending{"Signal", "echo to standard output; echo to standard error >&2; kill -TERM $$", false, -1,
                             15, "killed by signal 15 (Terminated)"}),
    [](const ::testing::TestParamInfo<Ending>& info) { return info.param.name; });

TEST(StartedProgram, RunsInTheGivenFolderWithTheGivenEnvironmentChanges) {
    const TempDir folder;
    LaunchOptions options = shell("pwd; echo \"$DOVRANE_HARNESS_SET\"; echo \"${HOME-removed}\"");
    options.working_directory = folder.path();
    options.environment = {{"DOVRANE_HARNESS_SET", "a value with spaces"}, {"HOME", std::nullopt}};
    const RunResult result = run(options, 10s);
    ASSERT_TRUE(result.status.success()) << result.status << "\n" << result.error;
    EXPECT_EQ(lines_of(result.output),
              (std::vector<std::string>{folder.path().string(), "a value with spaces", "removed"}));
}

TEST(Preloadable, NamesALibraryWhosePathWouldSplitTheListThroughALinkThatDoesNot) {
    const TempDir folder;
    for (const char* name : {"a checkout in My Games", "a:colon"}) {
        const std::filesystem::path library = folder.path() / name / "libprobe.so";
        std::filesystem::create_directories(library.parent_path());
        std::ofstream(library) << "not really a library";
        const std::string entry = preloadable(library);
        EXPECT_EQ(entry.find_first_of(" :"), std::string::npos) << entry;
        EXPECT_TRUE(std::filesystem::equivalent(entry, library)) << entry;
    }
    const std::filesystem::path plain = folder.path() / "libplain.so";
    std::ofstream(plain) << "not really a library";
    EXPECT_EQ(preloadable(plain), plain.string());
}

// A test run from a background job inherits SIGINT ignored; a shell started with a signal
// ignored cannot even take it back, so only a harness that resets it lets the program meet it.
TEST(StartedProgram, MeetsSignalsAtTheirDefaultsThoughTheCallerIgnoresThem) {
    struct sigaction ignore{};
    struct sigaction previous{};
    ignore.sa_handler = SIG_IGN;
    ASSERT_EQ(sigaction(SIGINT, &ignore, &previous), 0);
    std::optional<RunResult> result;
    try {
        result = run(shell("kill -INT $$; exit 0"), 10s);
    } catch (...) {
        sigaction(SIGINT, &previous, nullptr);
        throw;
    }
    sigaction(SIGINT, &previous, nullptr);
    EXPECT_EQ(result->status.describe(), "killed by signal 2 (Interrupt)");
}

TEST(StartedProgram, IsSeenRunningUntilItEndsAndThenItsStatusIsKept) {
    Process process(LaunchOptions{"sleep", {"30"}, {}, {}});
    EXPECT_EQ(process.wait_for_exit(50ms), std::nullopt);
    EXPECT_TRUE(process.running());
    process.send_signal(SIGTERM);
    const std::optional<ExitStatus> status = process.wait_for_exit(10s);
    ASSERT_TRUE(status.has_value()) << "sleep outlived SIGTERM";
    EXPECT_EQ(status->describe(), "killed by signal 15 (Terminated)");
    EXPECT_FALSE(process.running());
    EXPECT_EQ(process.exit_status()->describe(), "killed by signal 15 (Terminated)");
}

// Whether `pid` names a process that still runs: gone, or a zombie that only waits to be reaped.
bool still_runs(const std::string& pid) {
    std::ifstream stat("/proc/" + pid + "/stat");
    std::string line;
    if (!std::getline(stat, line)) {
        return false;
    }
    const std::size_t name_end = line.rfind(')');
    return name_end == std::string::npos || line.compare(name_end + 1, 3, " Z ") != 0;
}

TEST(StartedProgram, ThatOutlivesItsTimeOutIsKilledWithWhatItStarted) {
    Process process(shell("sleep 30 & echo $!; wait"));
    // The shell has said which process it started before the wait runs out.
    ASSERT_TRUE(poll_until([&] { return !process.standard_output().empty(); }, 10s));
    const std::string started = lines_of(process.standard_output()).front();
    try {
        process.wait(100ms);
        FAIL() << "the wait for a shell waiting on sleep 30 came back";
    } catch (const HarnessError& timed_out) {
        EXPECT_NE(std::string(timed_out.what()).find("sh did not end within"), std::string::npos) << timed_out.what();
    }
    EXPECT_FALSE(process.running());
    EXPECT_TRUE(poll_until([&] { return !still_runs(started); }, 10s)) << "the shell's sleep " << started << " runs on";
}

// Every signal that the calling process can ignore, ignored, the real-time ones included, and
// every signal blocked, for as long as the object lives. SIGCHLD stays as it was: ignoring it
// would have the kernel reap the harness's own children before it could read their status.
class CallerIgnoringAndBlockingEverySignal {
public:
    CallerIgnoringAndBlockingEverySignal() {
        struct sigaction ignore{};
        ignore.sa_handler = SIG_IGN;
        for (int signal_number = 1; signal_number <= SIGRTMAX; ++signal_number) {
            struct sigaction before{};
            if (signal_number != SIGCHLD && sigaction(signal_number, &ignore, &before) == 0) {
                previous_.emplace_back(signal_number, before);
            }
        }
        sigset_t all;
        sigfillset(&all);
        sigprocmask(SIG_SETMASK, &all, &previous_mask_);
    }
    ~CallerIgnoringAndBlockingEverySignal() {
        sigprocmask(SIG_SETMASK, &previous_mask_, nullptr);
        for (const auto& [signal_number, before] : previous_) {
            sigaction(signal_number, &before, nullptr);
        }
    }
    CallerIgnoringAndBlockingEverySignal(const CallerIgnoringAndBlockingEverySignal&) = delete;
    CallerIgnoringAndBlockingEverySignal& operator=(const CallerIgnoringAndBlockingEverySignal&) = delete;

    const std::vector<std::pair<int, struct sigaction>>& ignored() const { return previous_; }

private:
    std::vector<std::pair<int, struct sigaction>> previous_;
    sigset_t previous_mask_{};
};

// The lines of a process's /proc status that say which signals it blocks and which it ignores.
std::vector<std::string> blocked_and_ignored(const std::string& status) {
    std::vector<std::string> lines;
    for (const std::string& line : lines_of(status)) {
        if (line.rfind("SigBlk:", 0) == 0 || line.rfind("SigIgn:", 0) == 0) {
            lines.push_back(line);
        }
    }
    return lines;
}

// A program started from a shell that ignores or blocks signals meets them as a player's would:
// all at their defaults, the real-time ones and those above SIGTERM too, and none blocked.
TEST(StartedProgram, HasNoSignalIgnoredOrBlockedThoughTheCallerHasThemAll) {
    std::optional<RunResult> result;
    std::vector<std::string> caller;
    {
        const CallerIgnoringAndBlockingEverySignal ignoring;
        ASSERT_TRUE(std::any_of(ignoring.ignored().begin(), ignoring.ignored().end(),
                                [](const auto& entry) { return entry.first == SIGRTMAX; }));
        caller = blocked_and_ignored(child_process::read_whole_file("/proc/self/status"));
        result = run(LaunchOptions{"cat", {"/proc/self/status"}, {}, {}}, 10s);
    }
    // The caller's own lines show that there was something to reset.
    ASSERT_EQ(caller.size(), 2U);
    EXPECT_NE(caller[0], "SigBlk:\t0000000000000000");
    EXPECT_NE(caller[1], "SigIgn:\t0000000000000000");
    ASSERT_TRUE(result->status.success()) << result->status << "\n" << result->error;
    EXPECT_EQ(blocked_and_ignored(result->output),
              (std::vector<std::string>{"SigBlk:\t0000000000000000", "SigIgn:\t0000000000000000"}));
}

// DOVRANE_E2E_TIMEOUT_SCALE set to `value` for as long as the object lives.
class TimeoutScale {
public:
    explicit TimeoutScale(const char* value) {
        if (const char* before = std::getenv(name)) {
            previous_ = before;
        }
        setenv(name, value, 1);
    }
    ~TimeoutScale() {
        if (previous_) {
            setenv(name, previous_->c_str(), 1);
        } else {
            unsetenv(name);
        }
    }
    TimeoutScale(const TimeoutScale&) = delete;
    TimeoutScale& operator=(const TimeoutScale&) = delete;

private:
    static constexpr const char* name = "DOVRANE_E2E_TIMEOUT_SCALE";
    std::optional<std::string> previous_;
};

// Under valgrind or emulation every wait is stretched, the sleep on a process's end as much as the
// polled ones: none comes back before its stretched time, and a program that ends within that time
// is seen to end. Only lower bounds on time are checked, which a loaded machine cannot break.
TEST(TimeOutScale, StretchesEveryWaitTheWaitForAProgramsEndIncluded) {
    const TimeoutScale twenty_times("20");
    using std::chrono::steady_clock;
    Process sleeper(LaunchOptions{"sleep", {"30"}, {}, {}});

    auto before = steady_clock::now();
    EXPECT_EQ(sleeper.wait_for_exit(25ms), std::nullopt);
    EXPECT_GE(steady_clock::now() - before, 500ms) << "wait_for_exit";

    before = steady_clock::now();
    try {
        sleeper.wait(25ms);
        FAIL() << "the wait for sleep 30 came back";
    } catch (const HarnessError& timed_out) {
        EXPECT_GE(steady_clock::now() - before, 500ms) << "wait";
        EXPECT_NE(std::string(timed_out.what()).find("did not end within 500 ms"), std::string::npos)
            << timed_out.what();
    }

    before = steady_clock::now();
    EXPECT_FALSE(poll_until([] { return false; }, 25ms));
    EXPECT_GE(steady_clock::now() - before, 500ms) << "poll_until";

    // 20 ms stretched to 20 s: far beyond the 0.3 s that the program takes, however loaded.
    const TimeoutScale a_thousand_times("1000");
    Process quick(LaunchOptions{"sleep", {"0.3"}, {}, {}});
    const std::optional<ExitStatus> ended = quick.wait_for_exit(20ms);
    ASSERT_TRUE(ended.has_value()) << "sleep 0.3 was given up on before its stretched wait ran out";
    EXPECT_TRUE(ended->success()) << *ended;
}

// A test process that crashes or is killed leaves nothing running: not the game, not the X server
// it started, though each runs in a process group of its own that a kill of the test's group
// would not reach.
TEST(StartedProgram, DiesWithTheTestProcessThatStartedIt) {
    int started[2];
    ASSERT_EQ(pipe(started), 0);
    const pid_t test_process = fork();
    ASSERT_GE(test_process, 0);
    if (test_process == 0) {
        close(started[0]);
        try {
            const Process sleeper(LaunchOptions{"sleep", {"30"}, {}, {}});
            const pid_t pid = sleeper.pid();
            if (write(started[1], &pid, sizeof pid) == sizeof pid) {
                pause();  // until killed
            }
        } catch (...) {
        }
        _exit(1);
    }
    close(started[1]);
    pid_t sleeper = -1;
    const ssize_t got = read(started[0], &sleeper, sizeof sleeper);  // or 0, when the test process ended
    close(started[0]);
    kill(test_process, SIGKILL);
    int ignored = 0;
    waitpid(test_process, &ignored, 0);
    ASSERT_EQ(got, static_cast<ssize_t>(sizeof sleeper)) << "the test process did not start sleep";
    const bool ended = poll_until([&] { return !still_runs(std::to_string(sleeper)); }, 10s);
    if (!ended) {
        kill(sleeper, SIGKILL);
    }
    EXPECT_TRUE(ended) << "sleep " << sleeper << " outlived the test process that started it";
}

struct FailedStart {
    const char* name;
    const char* program;
    const char* working_directory;
    const char* reported;
};

void PrintTo(const FailedStart& start, std::ostream* out) { *out << start.name; }

class AFailedStart : public ::testing::TestWithParam<FailedStart> {};

TEST_P(AFailedStart, IsReportedWithItsReason) {
    const FailedStart& start = GetParam();
    try {
        Process process(LaunchOptions{start.program, {}, start.working_directory, {}});
        FAIL() << start.program << " started";
    } catch (const HarnessError& failure) {
        EXPECT_STREQ(failure.what(), start.reported);
    }
}

INSTANTIATE_TEST_SUITE_P(
    Starts, AFailedStart,
    ::testing::Values(FailedStart{"NoSuchProgram", "/nonexistent/dovrane-harness/program", "",
                                  "cannot start /nonexistent/dovrane-harness/program in '': No such file or directory"},
                      FailedStart{"NoSuchFolder", "/bin/true", "/nonexistent/dovrane-harness/folder",
                                  "cannot start /bin/true in '/nonexistent/dovrane-harness/folder': No such file or "
                                  "directory"},
                      FailedStart{"NotOnPath", "dovrane-harness-no-such-program", "",
                                  "cannot start dovrane-harness-no-such-program: not found on PATH (the test packages "
                                  "are listed in scripts/packages/)"}),
    [](const ::testing::TestParamInfo<FailedStart>& info) { return info.param.name; });

struct MedianCase {
    std::vector<double> values;
    double median;
};

TEST(Median, IsTheMiddleValueOrTheMeanOfTheTwoMiddleOnes) {
    const MedianCase cases[] = {
        {{4.0}, 4.0},        {{3.0, 1.0, 2.0}, 2.0}, {{4.0, 1.0, 3.0, 2.0}, 2.5}, {{7.0, 7.0, 1.0, 100.0}, 7.0},
        {{-1.5, 0.5}, -0.5},
    };
    for (const MedianCase& c : cases) {
        EXPECT_DOUBLE_EQ(median(c.values), c.median) << ::testing::PrintToString(c.values);
    }
    EXPECT_THROW(median({}), std::logic_error);
}

}  // namespace
}  // namespace harness
