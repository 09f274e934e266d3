// The benchmark suite: runs the real game and the floor program side by side, under the X
// display named by DISPLAY and under SDL's dummy driver, and judges every figure as a ratio
// against the floor (or against the rule it is held to) measured in this same run.
//
// Usage: bench_suite --csv PATH [--rounds N] [--brief]
// Exit status: 0 when every target is met, 1 when one is missed, 2 when a measurement failed.
// --brief runs every measurement a few turns long, once, and judges none: 0 unless one failed.
#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <exception>
#include <filesystem>
#include <iostream>
#include <map>
#include <sstream>
#include <stdexcept>
#include <string>
#include <vector>

#include "launch.hpp"
#include "table.hpp"
#include "tests/harness/statistics.hpp"

namespace {

using harness::median;

// Targets.
constexpr double FRAME_COST_LIMIT = 1.2;      // x the floor's CPU per turn
constexpr double STARTUP_LIMIT = 1.3;         // x the floor's time to the first frame
constexpr double PEAK_RSS_LIMIT = 1.2;        // x the floor's peak RSS
constexpr double RSS_GROWTH_LIMIT_KIB = 64;   // from turn 100 to turn 10,000
constexpr double PACING_MEAN_SLACK_MS = 0.3;  // above the sleep floor's mean
constexpr double SLEEPING_CPU_LIMIT = 5.0;    // % of one core at 5.5 turns/s; a spinning wait takes ~100 %
// The length sweep: the game's frame against the floor making SDL's calls and the limit floor.
constexpr double SHORT_SNAKE_LIMIT = 0.7;       // x the SDL floor's CPU per frame at length 2
constexpr double LONG_SNAKE_LIMIT = 0.25;       // x the SDL floor's at length 1,199
constexpr double LONG_SNAKE_LIMIT_FLOOR = 1.2;  // x the limit floor's at length 1,199
constexpr double SEGMENT_LIMIT_US = 1.5;        // CPU per frame and segment, the slope over the lengths
constexpr double PERIOD_SHARE_LIMIT = 1.0 / 3;  // of the period at length 1,199, on one core

// Run lengths: the measuring ones, and the brief ones that only show every program starting,
// running and ending cleanly (the test suite's run, whose figures say nothing).
struct RunLengths {
    long warm_up_turns = 200;
    long measured_turns = 2000;
    long measured_turns_opengl = 500;  // each of these frames costs far more
    int startup_rounds = 15;
    long early_turn = 100;
    long late_turn = 10000;
    long paced_intervals = 200;
    long playing_first_turn = 6;  // about a second in, past the start-up
    long playing_last_turn = 61;  // ten seconds later
    long sweep_frames = 100;      // a round of the length sweep: each side, at each length
};
constexpr RunLengths BRIEF_RUN{5, 20, 10, 1, 5, 50, 5, 2, 8, 2};
constexpr double PACED_SPEEDS[] = {5.5, 7.5, 10.0, 30.0};
constexpr double PLAYING_SPEED = 5.5;

struct Environment {
    std::string name;
    std::string expected_driver;
    std::string expected_framebuffer;  // empty: whatever SDL chooses
    EnvironmentChanges changes;
};

// The game and the floor as a player's session would start them on X: SDL picks its driver
// and the game its own framebuffer path.
Environment xvfb() {
    return {"Xvfb",
            "x11",
            "native",
            {{"SDL_VIDEODRIVER", std::nullopt},
             {"WAYLAND_DISPLAY", std::nullopt},
             {"SDL_FRAMEBUFFER_ACCELERATION", std::nullopt}}};
}

// The same with the window surface backed by OpenGL (Mesa's software rasteriser here).
Environment xvfb_opengl() {
    Environment e = xvfb();
    e.name = "Xvfb, OpenGL-backed";
    e.expected_framebuffer = "opengl";
    e.changes["SDL_FRAMEBUFFER_ACCELERATION"] = "1";
    return e;
}

Environment dummy() {
    return {"dummy driver",
            "dummy",
            "",
            {{"SDL_VIDEODRIVER", "dummy"}, {"SDL_FRAMEBUFFER_ACCELERATION", std::nullopt}}};
}

Verdict judged(bool met) { return met ? Verdict::met : Verdict::missed; }

// Figures of several programs measured round by round; round i of one program ran next to (or
// at the same time as) round i of the others.
class Rounds {
public:
    void add(const std::string& program, double value) { values_[program].push_back(value); }
    const std::vector<double>& of(const std::string& program) const { return values_.at(program); }

    // The median of the per-round ratios: a round that met a busy machine slows both sides.
    double ratio(const std::string& program, const std::string& baseline) const {
        const std::vector<double>& a = of(program);
        const std::vector<double>& b = of(baseline);
        std::vector<double> ratios;
        for (std::size_t i = 0; i < std::min(a.size(), b.size()); ++i) {
            ratios.push_back(a[i] / b[i]);
        }
        return median(ratios);
    }

private:
    std::map<std::string, std::vector<double>> values_;
};

// What every measured program runs with, so a figure does not depend on the shell it came from.
EnvironmentChanges common_environment(const std::string& scratch_dir) {
    return {
        // A session bus that is not there. With no address at all, libdbus starts a bus of its
        // own on machines that have dbus-x11: tens of milliseconds at random in the start-up,
        // and daemons left behind.
        {"DBUS_SESSION_BUS_ADDRESS", "unix:path=" + scratch_dir + "/no-session-bus"},
        // Xlib's start-up work depends on the locale; a player's desktop has a UTF-8 one.
        {"LC_ALL", "C.UTF-8"},
    };
}

const std::string GAME = "game";
const std::string GAME_OPENGL = "game, OpenGL-backed";
const std::string FLOOR = "floor";
const std::string FLOOR_TIMER = "floor + SDL timer";

class Suite {
public:
    Suite(Launcher& launcher, int rounds, std::string scratch_dir, RunLengths lengths)
        : launcher_(launcher), rounds_(rounds), lengths_(lengths), common_(common_environment(scratch_dir)) {}

    std::vector<Row> run() {
        measure_lengths();
        measure_pacing();
        measure_playing_cpu();
        for (const Environment& environment : {xvfb(), dummy()}) {
            measure_startup(environment);
            measure_costs(environment);
        }
        measure_framebuffer_paths();
        measure_growth(xvfb());
        measure_growth(dummy());
        return rows_;
    }

private:
    Launcher& launcher_;
    int rounds_;
    RunLengths lengths_;
    EnvironmentChanges common_;
    std::vector<Row> rows_;
    std::map<std::string, Rounds> native_game_;  // the game under Xvfb, kept for the path comparison

    Launch program(const std::string& name, const Environment& environment, long turns) const {
        Launch launch;
        if (name == GAME || name == GAME_OPENGL) {
            launch.program = DOVRANE_GAME;
        } else {
            launch.program = DOVRANE_FLOOR;
            if (name == FLOOR_TIMER) {
                launch.arguments.push_back("--start-timer");
            }
            launch.arguments.push_back(std::to_string(turns + 10));  // the probe ends it first
        }
        launch.environment = common_;
        for (const auto& [variable, value] : environment.changes) {
            launch.environment[variable] = value;
        }
        return launch;
    }

    void check(const ProbedRun& run, const std::string& name, const Environment& environment) const {
        if (run.driver != environment.expected_driver ||
            (!environment.expected_framebuffer.empty() && run.framebuffer != environment.expected_framebuffer)) {
            throw std::runtime_error(name + " under " + environment.name + " ran on driver " + run.driver +
                                     " with framebuffer " + run.framebuffer + ", not what was meant");
        }
    }

    ProbedRun probed(const std::string& name, const Environment& environment, const ProbeSettings& settings) {
        const ProbedRun run = launcher_.run_probed(program(name, environment, settings.marks.back()), settings);
        check(run, name, environment);
        return run;
    }

    // The length sweep runs in one process of its own, pinned to one core, its sides in turn.
    void measure_lengths() {
        std::cerr << "length sweep: the game's frame at lengths 2 to 1199 against two floors, " << rounds_
                  << " rounds of " << lengths_.sweep_frames << " frames, one core\n";
        Launch launch = program(GAME, xvfb(), 0);
        launch.program = DOVRANE_LENGTHS;
        launch.arguments = {std::to_string(rounds_), std::to_string(lengths_.sweep_frames)};
        launch.timeout_seconds = 600;
        std::istringstream lines(launcher_.run_together({launch}).at(0));
        std::string line;
        bool sloped = false;
        while (std::getline(lines, line)) {
            if (line.starts_with("length=")) {
                add_length_rows(fields_of(line, {"length", "period_ms", "game_cpu_us", "sdl_floor_cpu_us",
                                                 "limit_floor_cpu_us", "game_per_sdl_floor", "game_per_limit_floor"}));
            } else if (line.starts_with("slope ")) {
                add_slope_rows(fields_of(line, {"game_us", "sdl_floor_us", "limit_floor_us"}));
                sloped = true;
            }
        }
        if (!sloped) {
            throw std::runtime_error("bench_lengths reported no slope");
        }
    }

    static std::map<std::string, double> fields_of(const std::string& line, const std::vector<std::string>& names) {
        std::map<std::string, double> fields;
        std::istringstream words(line);
        std::string word;
        while (words >> word) {
            const std::size_t equals = word.find('=');
            if (equals != std::string::npos) {
                fields[word.substr(0, equals)] = std::stod(word.substr(equals + 1));
            }
        }
        for (const std::string& name : names) {
            if (fields.count(name) == 0) {
                throw std::runtime_error("no " + name + " in the measurement's report: " + line);
            }
        }
        return fields;
    }

    void add_length_rows(const std::map<std::string, double>& f) {
        const long length = static_cast<long>(f.at("length"));
        const std::string condition = "length " + std::to_string(length) + ", Xvfb, one core";
        const double game_ms = f.at("game_cpu_us") / 1000;
        const double sdl_ms = f.at("sdl_floor_cpu_us") / 1000;
        const double limit_ms = f.at("limit_floor_cpu_us") / 1000;
        std::optional<double> sdl_limit;
        if (length == 2) sdl_limit = SHORT_SNAKE_LIMIT;
        if (length == 1199) sdl_limit = LONG_SNAKE_LIMIT;
        const auto target = [](std::optional<double> limit, const std::string& of) {
            if (!limit) return std::string();
            std::ostringstream written;
            written << "<= " << *limit << " x " << of;
            return written.str();
        };
        const double per_sdl = f.at("game_per_sdl_floor");
        const double per_limit = f.at("game_per_limit_floor");
        rows_.push_back({"Length sweep: CPU per frame", condition, game_ms, "ms", 3, sdl_ms, "SDL floor", per_sdl,
                         target(sdl_limit, "SDL floor"), sdl_limit ? judged(per_sdl <= *sdl_limit) : Verdict::none});
        const std::optional<double> limit_limit =
            length == 1199 ? std::optional<double>(LONG_SNAKE_LIMIT_FLOOR) : std::nullopt;
        rows_.push_back({"Length sweep: CPU per frame", condition, game_ms, "ms", 3, limit_ms, "limit floor", per_limit,
                         target(limit_limit, "limit floor"),
                         limit_limit ? judged(per_limit <= *limit_limit) : Verdict::none});
        std::ostringstream period;
        period.precision(4);
        period << "length " << length << ", period " << f.at("period_ms") << " ms, Xvfb, one core";
        const double share = game_ms / f.at("period_ms");
        rows_.push_back({"Length sweep: frame's share of its period", period.str(), 100 * share, "%", 1, std::nullopt,
                         "", std::nullopt, length == 1199 ? "<= 33.3 % (a third)" : "",
                         length == 1199 ? judged(share <= PERIOD_SHARE_LIMIT) : Verdict::none});
        rows_.push_back({"Length sweep: SDL floor's share of its period", period.str(),
                         100 * sdl_ms / f.at("period_ms"), "%", 1, std::nullopt, "", std::nullopt, "", Verdict::none});
    }

    void add_slope_rows(const std::map<std::string, double>& f) {
        std::ostringstream target;
        target << "<= " << SEGMENT_LIMIT_US << " us";
        const double game = f.at("game_us");
        rows_.push_back({"Length sweep: CPU per frame and segment", "slope over lengths 2 to 1199", game, "us", 3,
                         f.at("sdl_floor_us"), "SDL floor", game / f.at("sdl_floor_us"), target.str(),
                         judged(game <= SEGMENT_LIMIT_US)});
        rows_.push_back({"Length sweep: CPU per frame and segment", "slope over lengths 2 to 1199", game, "us", 3,
                         f.at("limit_floor_us"), "limit floor", game / f.at("limit_floor_us"), "", Verdict::none});
    }

    // Each speed's game beside a floor that only sleeps the rounded-up period, all at once: how
    // late sleeps end depends on the machine's load at the time, and the game's waits are held
    // against what the machine gave the floor.
    void measure_pacing() {
        std::cerr << "pacing: the real frame clock at " << std::size(PACED_SPEEDS) << " speeds, "
                  << lengths_.paced_intervals << " intervals each, side by side with sleep floors\n";
        std::vector<Launch> launches;
        for (double speed : PACED_SPEEDS) {
            std::ostringstream written;
            written << speed;
            Launch launch = program(GAME, xvfb(), 0);
            launch.program = DOVRANE_PACING;
            launch.arguments = {written.str(), std::to_string(lengths_.paced_intervals)};
            launch.timeout_seconds = static_cast<int>(lengths_.paced_intervals / speed * 2) + 30;
            launches.push_back(launch);
            launch.arguments.push_back("floor");
            launches.push_back(launch);
        }
        const std::vector<std::string> outputs = launcher_.run_together(launches);
        const std::vector<std::string> fields = {"intervals", "long_turns", "mean_us",     "min_us",
                                                 "max_us",    "below",      "limit_ticks", "min_ticks"};
        for (std::size_t i = 0; i < std::size(PACED_SPEEDS); ++i) {
            add_pacing_rows(PACED_SPEEDS[i], fields_of(outputs[2 * i], fields),
                            fields_of(outputs[2 * i + 1], {"mean_us"}).at("mean_us") / 1000);
        }
    }

    // The rounded-up period is worked out here, not taken from the clock being measured, so a
    // clock that rounds down misses the targets.
    void add_pacing_rows(double speed, const std::map<std::string, double>& f, double floor_mean_ms) {
        const double exact_ms = 1000.0 / speed;
        const double period_ms = std::ceil(exact_ms);
        const double limit_ticks = f.at("limit_ticks");
        std::ostringstream condition;
        condition << "speed " << speed << ", " << static_cast<long>(f.at("intervals")) << " intervals ("
                  << static_cast<long>(f.at("long_turns")) << " with a crash)";
        const double mean = f.at("mean_us") / 1000;
        const double min = f.at("min_us") / 1000;
        const double max = f.at("max_us") / 1000;
        std::ostringstream mean_target;
        mean_target << "<= sleep floor + " << PACING_MEAN_SLACK_MS << " ms";
        std::ostringstream floor_name;
        floor_name << "sleep floor, delays of " << period_ms << " ms";
        rows_.push_back({"Pacing: mean interval", condition.str(), mean, "ms", 3, floor_mean_ms, floor_name.str(),
                         mean / floor_mean_ms, mean_target.str(),
                         judged(mean <= floor_mean_ms + PACING_MEAN_SLACK_MS)});
        rows_.push_back({"Pacing: mean interval against the period", condition.str(), mean, "ms", 3, exact_ms,
                         "1000/speed", mean / exact_ms, "", Verdict::none});
        rows_.push_back({"Pacing: minimum interval", condition.str(), min, "ms", 3, exact_ms, "1000/speed",
                         min / exact_ms, "", Verdict::none});
        // Ticks and delays are whole milliseconds and the mark is read somewhere within a tick,
        // so a correct wait may end one tick short of the rounded-up period: that is the limit,
        // counted in SDL's ticks between the clock's marks. (In real time an interval may fall a
        // fraction of a millisecond further short, as SDL's tick count does not step at exactly
        // even real-time moments.) A clock that truncates the period or makes up lost time ends
        // waits shorter still.
        std::ostringstream below;
        below << ">= ceil(1000/speed) - 1 tick = " << limit_ticks << " (" << static_cast<long>(f.at("below"))
              << " below)";
        rows_.push_back({"Pacing: minimum interval in SDL ticks", condition.str(), f.at("min_ticks"), "ticks", 0,
                         limit_ticks, "ceil(1000/speed) - 1", f.at("min_ticks") / limit_ticks, below.str(),
                         judged(f.at("below") == 0)});
        rows_.push_back({"Pacing: maximum interval", condition.str(), max, "ms", 3, exact_ms, "1000/speed",
                         max / exact_ms, "", Verdict::none});
    }

    void measure_playing_cpu() {
        std::cerr << "playing: the real game at " << PLAYING_SPEED << " turns/s from turn "
                  << lengths_.playing_first_turn << " to " << lengths_.playing_last_turn << "\n";
        const ProbedRun run =
            probed(GAME, xvfb(), ProbeSettings{{lengths_.playing_first_turn, lengths_.playing_last_turn}, false, true});
        const ProbeSample& first = run.at(lengths_.playing_first_turn);
        const ProbeSample& last = run.at(lengths_.playing_last_turn);
        const double seconds = static_cast<double>(last.monotonic_ns - first.monotonic_ns) / 1e9;
        const double cpu_seconds = static_cast<double>(last.cpu_ns - first.cpu_ns) / 1e9;
        const double share = 100 * cpu_seconds / seconds;
        const double rate = static_cast<double>(lengths_.playing_last_turn - lengths_.playing_first_turn) / seconds;
        std::ostringstream condition;
        condition.precision(3);
        condition << "Xvfb, " << seconds << " s";
        std::ostringstream target;
        target << "< " << SLEEPING_CPU_LIMIT << " % (the wait sleeps)";
        rows_.push_back({"CPU while playing at 5.5 turns/s", condition.str(), share, "% of a core", 3, std::nullopt, "",
                         std::nullopt, target.str(), judged(share < SLEEPING_CPU_LIMIT)});
        rows_.push_back({"Turns per second while playing", condition.str(), rate, "turns/s", 3, PLAYING_SPEED, "speed",
                         rate / PLAYING_SPEED, "", Verdict::none});
    }

    // One program after the other, so that none waits on the X server for another's start.
    void measure_startup(const Environment& environment) {
        std::cerr << "start-up: " << lengths_.startup_rounds << " rounds under " << environment.name << "\n";
        std::vector<std::string> names{GAME, FLOOR, FLOOR_TIMER};
        if (environment.name == xvfb().name) {
            names.push_back(GAME_OPENGL);
        }
        Rounds startup;
        for (int round = 0; round < lengths_.startup_rounds; ++round) {
            std::rotate(names.begin(), names.begin() + 1, names.end());  // no program always goes first
            for (const std::string& name : names) {
                const Environment& used = name == GAME_OPENGL ? xvfb_opengl() : environment;
                startup.add(name, probed(name, used, ProbeSettings{{1}, true, true}).startup_ms());
            }
        }
        add_floor_rows("Start-up: exec to first frame", environment.name, startup, "ms", 1, STARTUP_LIMIT);
        if (environment.name == xvfb().name) {
            native_game_["startup"] = startup;
        }
    }

    // The game and the floors at the same time, round after round.
    void measure_costs(const Environment& environment) {
        std::cerr << "frame cost: " << rounds_ << " rounds under " << environment.name << "\n";
        const long last_turn = lengths_.warm_up_turns + lengths_.measured_turns;
        const ProbeSettings settings{{lengths_.warm_up_turns, last_turn}, true, true};
        const std::vector<std::string> names{GAME, FLOOR, FLOOR_TIMER};
        Rounds cpu;
        Rounds peak_rss;
        Rounds threads;
        for (int round = 0; round < rounds_; ++round) {
            std::vector<std::pair<Launch, ProbeSettings>> launches;
            for (const std::string& name : names) {
                launches.emplace_back(program(name, environment, settings.marks.back()), settings);
            }
            const std::vector<ProbedRun> runs = launcher_.run_probed_together(launches);
            for (std::size_t i = 0; i < names.size(); ++i) {
                check(runs[i], names[i], environment);
                cpu.add(names[i], runs[i].cpu_ms_per_turn(lengths_.warm_up_turns, last_turn));
                peak_rss.add(names[i], static_cast<double>(runs[i].samples.back().peak_rss_kib) / 1024);
                threads.add(names[i], static_cast<double>(runs[i].samples.back().threads));
            }
        }
        add_floor_rows("Frame cost: CPU per turn", environment.name, cpu, "ms", 3, FRAME_COST_LIMIT);
        add_floor_rows("Peak RSS", environment.name, peak_rss, "MiB", 1, PEAK_RSS_LIMIT);
        add_floor_rows("Threads", environment.name, threads, "", 0, std::nullopt);
        if (environment.name == xvfb().name) {
            native_game_["cpu"] = cpu;
            native_game_["peak_rss"] = peak_rss;
            native_game_["threads"] = threads;
        }
    }

    // The game against the floor (judged), and the floor that also starts SDL's timer against
    // the plain floor (shown, to tell what that start costs).
    void add_floor_rows(const std::string& measure, const std::string& condition, const Rounds& rounds,
                        const std::string& unit, int decimals, std::optional<double> limit) {
        for (const std::string& name : {GAME, FLOOR_TIMER}) {
            const double value = median(rounds.of(name));
            const double baseline = median(rounds.of(FLOOR));
            const double ratio = rounds.ratio(name, FLOOR);
            std::string target;
            Verdict verdict = Verdict::none;
            if (limit && name == GAME) {
                std::ostringstream written;
                written << "<= " << *limit << " x floor";
                target = written.str();
                verdict = judged(ratio <= *limit);
            }
            rows_.push_back({measure + (name == GAME ? "" : " (" + name + ")"),
                             condition + ", median of " + std::to_string(rounds.of(name).size()), value, unit, decimals,
                             baseline, "floor", ratio, target, verdict});
        }
    }

    void measure_framebuffer_paths() {
        std::cerr << "framebuffer: the game's window surface backed by OpenGL, " << rounds_ << " runs\n";
        const long last_turn = lengths_.warm_up_turns + lengths_.measured_turns_opengl;
        const ProbeSettings settings{{lengths_.warm_up_turns, last_turn}, true, true};
        Rounds opengl;
        for (int round = 0; round < rounds_; ++round) {
            const ProbedRun run = probed(GAME_OPENGL, xvfb_opengl(), settings);
            opengl.add("cpu", run.cpu_ms_per_turn(lengths_.warm_up_turns, last_turn));
            opengl.add("peak_rss", static_cast<double>(run.samples.back().peak_rss_kib) / 1024);
            opengl.add("threads", static_cast<double>(run.samples.back().threads));
        }
        auto add = [&](const std::string& what, double value, double baseline, const std::string& unit, int decimals) {
            rows_.push_back({"Framebuffer, OpenGL-backed: " + what, "game, Xvfb", value, unit, decimals, baseline,
                             "native", value / baseline, "", Verdict::none});
        };
        add("CPU per frame", median(opengl.of("cpu")), median(native_game_.at("cpu").of(GAME)), "ms", 3);
        add("threads", median(opengl.of("threads")), median(native_game_.at("threads").of(GAME)), "", 0);
        add("peak RSS", median(opengl.of("peak_rss")), median(native_game_.at("peak_rss").of(GAME)), "MiB", 1);
        const Rounds& startup = native_game_.at("startup");
        add("start-up", median(startup.of(GAME_OPENGL)), median(startup.of(GAME)), "ms", 1);
    }

    void measure_growth(const Environment& environment) {
        std::cerr << "memory: " << lengths_.late_turn << " turns back to back under " << environment.name << "\n";
        const ProbedRun run =
            probed(GAME, environment, ProbeSettings{{lengths_.early_turn, lengths_.late_turn}, true, true});
        const double early = static_cast<double>(run.at(lengths_.early_turn).rss_kib);
        const double late = static_cast<double>(run.at(lengths_.late_turn).rss_kib);
        std::ostringstream target;
        target << "<= " << RSS_GROWTH_LIMIT_KIB << " KiB";
        rows_.push_back(
            {"RSS growth, turn " + std::to_string(lengths_.early_turn) + " to " + std::to_string(lengths_.late_turn),
             environment.name, late - early, "KiB", 0, early, "RSS at turn " + std::to_string(lengths_.early_turn),
             late / early, target.str(), judged(late - early <= RSS_GROWTH_LIMIT_KIB)});
    }
};

struct Options {
    std::string csv_path;
    int rounds = 7;
    bool brief = false;
};

constexpr const char* USAGE = "usage: bench_suite --csv PATH [--rounds N] [--brief]";

Options parse_options(int argc, char** argv) {
    Options options;
    for (int i = 1; i < argc; ++i) {
        const std::string arg = argv[i];
        if (arg == "--csv" && i + 1 < argc) {
            options.csv_path = argv[++i];
        } else if (arg == "--rounds" && i + 1 < argc) {
            options.rounds = std::max(1, std::atoi(argv[++i]));
        } else if (arg == "--brief") {
            options.brief = true;
        } else {
            throw std::runtime_error(USAGE);
        }
    }
    if (options.csv_path.empty()) {
        throw std::runtime_error(USAGE);
    }
    return options;
}

}  // namespace

int main(int argc, char** argv) {
    try {
        const Options options = parse_options(argc, argv);
        const char* display = std::getenv("DISPLAY");
        if (display == nullptr || *display == '\0') {
            throw std::runtime_error("DISPLAY names no X display to measure under (bench/run starts one)");
        }
        const std::filesystem::path csv = std::filesystem::absolute(options.csv_path);
        const std::filesystem::path scratch = csv.parent_path() / "bench-scratch";
        std::filesystem::create_directories(scratch);
        // The game and the floor find the font under the working directory.
        std::filesystem::current_path(DOVRANE_SOURCE_DIR);

        Launcher launcher(DOVRANE_PROBE, scratch.string());
        Suite suite(launcher, options.brief ? 1 : options.rounds, scratch.string(),
                    options.brief ? BRIEF_RUN : RunLengths{});
        std::vector<Row> rows = suite.run();
        if (options.brief) {
            for (Row& row : rows) {
                row.verdict = Verdict::none;
            }
        }
        std::cout << '\n';
        print_table(std::cout, rows);
        write_csv(csv.string(), rows);
        std::cout << "\nWritten to " << csv.string() << '\n';
        if (options.brief) {
            std::cout << "A brief run: every program started and ended cleanly; its figures are not judged.\n";
            return 0;
        }
        const bool missed =
            std::any_of(rows.begin(), rows.end(), [](const Row& r) { return r.verdict == Verdict::missed; });
        if (missed) {
            std::cout << "At least one target was missed.\n";
            return 1;
        }
        std::cout << "Every target was met.\n";
        return 0;
    } catch (const std::exception& failure) {
        std::cerr << "bench_suite: " << failure.what() << '\n';
        return 2;
    }
}
