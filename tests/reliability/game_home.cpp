// Asset folders, failure reports and status-line readings for the end-to-end fault tests.
#include "game_home.hpp"

#include <SDL.h>
#include <SDL_ttf.h>

#include <algorithm>
#include <map>
#include <memory>
#include <stdexcept>
#include <vector>

#include "board.hpp"

namespace reliability {

namespace fs = std::filesystem;

fs::path shipped_font() { return e2e::source_directory() / FONT_RELATIVE_PATH; }

// An absolute path into the system's fonts, not the source tree: where DejaVu is not installed,
// copy_file in swap_font_for throws.
fs::path other_font() { return "/usr/share/fonts/truetype/dejavu/DejaVuSans.ttf"; }

// path_ can be built from temp_ because temp_ is declared first. A plain fs::copy takes the files
// directly inside assets, not its subfolders.
GameHome::GameHome() : path_(temp_.path()) { fs::copy(e2e::source_directory() / "assets", path_ / "assets"); }

GameHome::GameHome(const fs::path& parent, const std::string& name) : path_(parent / name) {
    fs::create_directories(path_);
    fs::copy(e2e::source_directory() / "assets", path_ / "assets");
}

void GameHome::swap_font_for(const fs::path& replacement) const {
    // Staged beside the font so that the rename stays on one filesystem and replaces it whole: a
    // game opening the font finds either the old file or the new, never a part-copied one.
    const fs::path staged = font().string() + ".new";
    fs::copy_file(replacement, staged, fs::copy_options::overwrite_existing);
    fs::rename(staged, font());
}

namespace {

struct SurfaceFreer {
    void operator()(SDL_Surface* surface) const { SDL_FreeSurface(surface); }
};
using SurfacePtr = std::unique_ptr<SDL_Surface, SurfaceFreer>;

// The top-left corner of the board as the game paints it with an untouched board: white, with
// the status line `text` in `font`, blended at (10, 10) in grey.
SurfacePtr reference_corner(const fs::path& font_file, const std::string& text) {
    if (TTF_WasInit() == 0 && TTF_Init() != 0) {
        throw std::runtime_error(std::string("TTF_Init: ") + SDL_GetError());
    }
    // Size 26, the grey below and the offset of 10 must equal what the game draws with, since
    // match() accepts only identical pixels.
    const std::unique_ptr<TTF_Font, void (*)(TTF_Font*)> font(TTF_OpenFont(font_file.c_str(), 26), TTF_CloseFont);
    if (!font) {
        throw std::runtime_error("cannot open " + font_file.string() + ": " + SDL_GetError());
    }
    const SurfacePtr text_image(TTF_RenderUTF8_Blended(font.get(), text.c_str(), SDL_Color{100, 100, 100, 255}));
    if (!text_image) {
        throw std::runtime_error(std::string("cannot render the reference line: ") + SDL_GetError());
    }
    // Ten pixels of margin at the left and top only: text of 300 by 30 gives a corner of 310 by
    // 40. The 32-bit format lets match() read each pixel as a Uint32.
    SurfacePtr corner(SDL_CreateRGBSurfaceWithFormat(0, text_image->w + 10, text_image->h + 10, 32,
                                                     SDL_PIXELFORMAT_RGB888));
    if (!corner) {
        throw std::runtime_error(std::string("cannot make the reference surface: ") + SDL_GetError());
    }
    SDL_FillRect(corner.get(), nullptr, SDL_MapRGB(corner->format, 255, 255, 255));
    SDL_Rect at{10, 10, 0, 0};
    SDL_BlitSurface(text_image.get(), nullptr, corner.get(), &at);
    return corner;
}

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
        const auto* row = reinterpret_cast<const Uint32*>(static_cast<const Uint8*>(reference->pixels) + y * reference->pitch);
        for (int x = 0; x < reference->w && x < picture.width(); ++x) {
            Uint8 r = 0, g = 0, b = 0;
            SDL_GetRGB(row[x], reference->format, &r, &g, &b);
            // White is background; counting it would let a blank board score high with no text at
            // all.
            if ((r == 255 && g == 255 && b == 255) || is_covered(x, y)) continue;
            ++inked;
            matched += picture.get(x, y) == e2e::Rgb{r, g, b};
        }
    }
    // 150 matching pixels of 200 inked give 0.75; with no ink left to compare, the answer is 0
    // instead of a division by zero.
    return inked == 0 ? 0.0 : static_cast<double>(matched) / inked;
}

}  // namespace

double status_line_match(const e2e::Screenshot& picture, const fs::path& font) {
    static const std::vector<std::string> opening_lines{"Length: 2    Speed: 5.5", "Length: 3    Speed: 5.75",
                                                        "Length: 4    Speed: 6.0"};
    // Kept for the whole process by path and text, so a path whose file is swapped after its first
    // use is still compared with the old rendering.
    static std::map<std::pair<fs::path, std::string>, SurfacePtr> references;
    const e2e::Board board = e2e::read_board(picture);
    double best = 0.0;
    for (const std::string& text : opening_lines) {
        // A new key starts as null; if reference_corner throws, it stays null and the next call
        // tries again.
        SurfacePtr& reference = references[{font, text}];
        if (!reference) reference = reference_corner(font, text);
        best = std::max(best, match(picture, board, reference.get()));
    }
    return best;
}

}  // namespace reliability
