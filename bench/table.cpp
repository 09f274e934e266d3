// Text and CSV forms of the suite's results.
#include "table.hpp"

#include <algorithm>
#include <array>
#include <cstdio>
#include <fstream>
#include <stdexcept>

namespace {

// The result is cut at 63 characters, the most that snprintf fits into the buffer beside its
// terminating null.
std::string fixed(double number, int decimals) {
    char text[64];
    std::snprintf(text, sizeof text, "%.*f", decimals, number);
    return text;
}

std::string with_unit(double number, int decimals, const std::string& unit) {
    return fixed(number, decimals) + (unit.empty() ? "" : " " + unit);
}

const char* verdict_word(Verdict verdict) {
    switch (verdict) {
        case Verdict::met: return "met";
        case Verdict::missed: return "MISSED";
        case Verdict::none: return "-";
    }
    // Reached only by a value outside the enumerators; without it such a value would run off the
    // end of the function.
    return "-";
}

constexpr std::size_t COLUMNS = 7;

// The order here must match the heading in print_table, since cells meet their titles by index
// alone. A value of 12.5 and a baseline of 10 named "floor", in ms at one decimal, with a ratio of
// 1.25, give "12.5 ms", "10.0 ms (floor)" and "1.25 x".
std::array<std::string, COLUMNS> cells(const Row& row) {
    return {row.measure,
            row.condition,
            with_unit(row.value, row.decimals, row.unit),
            row.baseline ? with_unit(*row.baseline, row.decimals, row.unit) + " (" + row.baseline_name + ")" : "-",
            row.ratio ? fixed(*row.ratio, 2) + " x" : "-",
            row.target.empty() ? "-" : row.target,
            verdict_word(row.verdict)};
}

// A field is quoted only if it holds a comma, a quote or a newline, and inner quotes are doubled:
// a "b", c becomes "a ""b"", c".
std::string csv_field(const std::string& text) {
    if (text.find_first_of(",\"\n") == std::string::npos) {
        return text;
    }
    std::string quoted = "\"";
    for (char c : text) {
        quoted += c == '"' ? std::string("\"\"") : std::string(1, c);
    }
    return quoted + "\"";
}

}  // namespace

void print_table(std::ostream& out, const std::vector<Row>& rows) {
    const std::array<std::string, COLUMNS> heading{"Measure", "Condition", "Value",  "Baseline",
                                                   "Ratio",   "Target",    "Verdict"};
    std::array<std::size_t, COLUMNS> widths{};
    std::vector<std::array<std::string, COLUMNS>> lines{heading};
    for (const Row& row : rows) {
        lines.push_back(cells(row));
    }
    for (const auto& line : lines) {
        for (std::size_t c = 0; c < COLUMNS; ++c) {
            widths[c] = std::max(widths[c], line[c].size());
        }
    }
    for (std::size_t i = 0; i < lines.size(); ++i) {
        std::string text;
        for (std::size_t c = 0; c < COLUMNS; ++c) {
            std::string cell = lines[i][c];
            // This only ever pads, because widths[c] is the largest size found in the column.
            cell.resize(widths[c], ' ');
            text += (c == 0 ? "" : " | ") + cell;
        }
        while (!text.empty() && text.back() == ' ') {
            text.pop_back();
        }
        out << text << '\n';
        if (i == 0) {
            std::string rule;
            for (std::size_t c = 0; c < COLUMNS; ++c) {
                // The joint is three characters like " | " in the rows, which keeps the bars in
                // line.
                rule += (c == 0 ? "" : "-|-") + std::string(widths[c], '-');
            }
            out << rule << '\n';
        }
    }
}

void write_csv(const std::string& path, const std::vector<Row>& rows) {
    // Opening the file empties an earlier one at this path before any row is written.
    std::ofstream out(path);
    if (!out) {
        throw std::runtime_error("cannot write " + path);
    }
    out << "measure,condition,value,unit,baseline,baseline_name,ratio,target,verdict\n";
    for (const Row& row : rows) {
        // Fields follow the header's order. Numbers carry two more decimals than in the table, so
        // 12.5 at one decimal is written as 12.500, and a missing baseline or ratio leaves its
        // field empty.
        out << csv_field(row.measure) << ',' << csv_field(row.condition) << ',' << fixed(row.value, row.decimals + 2)
            << ',' << csv_field(row.unit) << ',' << (row.baseline ? fixed(*row.baseline, row.decimals + 2) : "") << ','
            << csv_field(row.baseline_name) << ',' << (row.ratio ? fixed(*row.ratio, 4) : "") << ','
            << csv_field(row.target) << ',' << verdict_word(row.verdict) << '\n';
    }
    if (!out) {
        throw std::runtime_error("cannot write " + path);
    }
}
