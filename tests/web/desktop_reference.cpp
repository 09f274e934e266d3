// The desktop's rendering of a status line, for the web page's tests to hold the page against:
//   desktop_reference TEXT FILE
// writes an 800 x 600 white frame with TEXT on it as the desktop game draws its status line (the
// tests' reference rendering, which the unit tests hold equal to the game's own drawing) to FILE,
// as a binary PPM.
#include <SDL.h>
#include <stdlib.h>

#include <cstdio>
#include <exception>
#include <filesystem>
#include <iostream>
#include <stdexcept>
#include <string>

#include "status_line_reference.hpp"
#include "support.hpp"

namespace {

void write_ppm(SDL_Surface* frame, const std::string& path) {
    FILE* out = std::fopen(path.c_str(), "wb");
    if (out == nullptr) {
        throw std::runtime_error("cannot write " + path);
    }
    std::fprintf(out, "P6\n%d %d\n255\n", frame->w, frame->h);
    for (int y = 0; y < frame->h; ++y) {
        for (int x = 0; x < frame->w; ++x) {
            const Color color = test::pixel(frame, x, y);
            const unsigned char rgb[3] = {color.r, color.g, color.b};
            std::fwrite(rgb, 1, sizeof rgb, out);
        }
    }
    if (std::fclose(out) != 0) {
        throw std::runtime_error("cannot write " + path);
    }
}

void write_status_line(const std::string& text, const std::string& path) {
    setenv("SDL_VIDEODRIVER", "dummy", 1);
    if (SDL_Init(SDL_INIT_VIDEO) != 0) {
        throw std::runtime_error(std::string("cannot start SDL: ") + SDL_GetError());
    }
    const SurfacePtr corner =
        test::reference_status_line(std::filesystem::path(DOVRANE_SOURCE_DIR) / "assets/NanumGothicCoding-Bold.ttf",
                                    text);
    const SurfacePtr frame = test::make_frame({255, 255, 255});
    if (SDL_BlitSurface(corner.get(), nullptr, frame.get(), nullptr) != 0) {
        throw std::runtime_error(std::string("cannot copy the line into the frame: ") + SDL_GetError());
    }
    write_ppm(frame.get(), path);
}

}  // namespace

int main(int argc, char** argv) {
    if (argc != 3) {
        std::cerr << "usage: desktop_reference TEXT FILE\n";
        return 2;
    }
    try {
        write_status_line(argv[1], argv[2]);
    } catch (const std::exception& failure) {
        std::cerr << "desktop_reference: " << failure.what() << "\n";
        return 1;
    }
    return 0;
}
