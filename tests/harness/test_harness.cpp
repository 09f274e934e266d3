// The shared harness held to what the tests and the benchmarks rely on: a started program's
// status, output and surroundings read back as they were, signals at their defaults, nothing left
// running after a time-out, a failed start reported, and the benchmarks' median.
#include <gtest/gtest.h>
#include <signal.h>

#include <chrono>
#include <fstream>
#include <optional>
#include <ostream>
#include <string>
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
