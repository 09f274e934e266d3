// Reading which font wrote the status line off a screenshot.
#include "status_line_match.hpp"

#include <SDL.h>
#include <SDL_ttf.h>

#include <algorithm>
#include <map>
#include <memory>
#include <stdexcept>
#include <vector>

#include "board.hpp"
#include "tests/status_line_reference.hpp"

namespace reliability {

namespace fs = std::filesystem;

fs::path shipped_font() { return e2e::source_directory() / FONT_FILE; }

fs::path other_font() { return "/usr/share/fonts/truetype/dejavu/DejaVuSans.ttf"; }

namespace {

// Both images are read at the same coordinates, so the reference must have the window's top left
// corner as its origin; pixels outside either image are not counted.
double match(const e2e::Screenshot& picture, const e2e::Board& board, const SDL_Surface* reference) {
    std::vector<e2e::Cell> covered = board.snake;
    covered.insert(covered.end(), board.food.begin(), board.food.end());
    const auto is_covered = [&](int x, int y) {
        return std::any_of(covered.begin(), covered.end(), [&](const e2e::Cell& cell) {
            return x >= cell.x() && x < cell.x() + e2e::CELL_PIXELS && y >= cell.y() && y < cell.y() + e2e::CELL_PIXELS;
        });
    };
    int inked = 0;
    int matched = 0;
    for (int y = 0; y < reference->h && y < picture.height(); ++y) {
        // The pitch counts bytes and may include padding, so the row is found in bytes before it
        // is read as 32-bit pixels.
        const auto* row =
            reinterpret_cast<const Uint32*>(static_cast<const Uint8*>(reference->pixels) + y * reference->pitch);
        for (int x = 0; x < reference->w && x < picture.width(); ++x) {
            Uint8 r = 0, g = 0, b = 0;
            SDL_GetRGB(row[x], reference->format, &r, &g, &b);
            // White is background: counting it would let blank space raise the share for any font.
            // Blended glyph edges still count as ink.
            if ((r == 255 && g == 255 && b == 255) || is_covered(x, y)) continue;
            ++inked;
            matched += picture.get(x, y) == e2e::Rgb{r, g, b};
        }
    }
    // With 200 inked pixels and 190 equal the result is 0.95; with no ink left it is 0, which
    // avoids dividing by zero.
    return inked == 0 ? 0.0 : static_cast<double>(matched) / inked;
}

}  // namespace

double status_line_match(const e2e::Screenshot& picture, const fs::path& font) {
    static const std::vector<std::string> opening_lines{oracle::FIRST_STATUS_LINE, "Length: 3    Speed: 5.75",
                                                        "Length: 4    Speed: 6.0"};
    // Kept for the whole process by path and text, so a font file rewritten under the same path
    // would still be compared with its first rendering.
    static std::map<std::pair<fs::path, std::string>, SurfacePtr> references;
    const e2e::Board board = e2e::read_board(picture);
    double best = 0.0;
    for (const std::string& text : opening_lines) {
        SurfacePtr& reference = references[{font, text}];
        if (!reference) reference = test::reference_status_line(font, text);
        best = std::max(best, match(picture, board, reference.get()));
    }
    return best;
}

}  // namespace reliability
