// The suite's results: one row per figure, printed as an aligned table and written as CSV.
#pragma once

#include <optional>
#include <ostream>
#include <string>
#include <vector>

enum class Verdict { met, missed, none };

struct Row {
    std::string measure;
    std::string condition;
    double value = 0;
    std::string unit;
    int decimals = 2;
    std::optional<double> baseline;  // in the same unit as the value
    std::string baseline_name;       // what the baseline is: "floor", "1000/speed", ...
    std::optional<double> ratio;     // value / baseline, where a ratio means something
    std::string target;
    Verdict verdict = Verdict::none;
};

void print_table(std::ostream& out, const std::vector<Row>& rows);
void write_csv(const std::string& path, const std::vector<Row>& rows);
