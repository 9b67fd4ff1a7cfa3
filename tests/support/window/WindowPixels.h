#pragma once

#include <SDL.h>

#include <algorithm>
#include <array>
#include <cstdlib>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

#include "platform/render/ViewRenderer.h"
#include "platform/ui/Geometry.h"

namespace testsupport {

// Samples of a window's own pixels (what the desktop shows) that do not
// show the picture drawn for it: on a grid of the screen's points, mapped
// through the letterbox that keeps the screen's shape, wherever the picture
// is flat around the point (an edge may fall a pixel either way when scaled).
struct WindowSamples {
    long taken = 0, wrong = 0;
};

inline WindowSamples windowPixelsAgainstPicture(SDL_Window* window, const platform::ViewRenderer& picture) {
    WindowSamples samples;
    SDL_Surface* shown = window ? SDL_GetWindowSurface(window) : nullptr;
    if (!shown || SDL_LockSurface(shown) != 0) return samples;
    const platform::Size points = picture.points();
    const double toPixels = picture.scale();
    const double scale = std::min(shown->w / points.width, shown->h / points.height);
    const double left = (shown->w - points.width * scale) / 2, top = (shown->h - points.height * scale) / 2;
    auto channels = [](const platform::Color& c) {
        return std::array<int, 3>{int(c.red * 255 + 0.5), int(c.green * 255 + 0.5), int(c.blue * 255 + 0.5)};
    };
    for (double y = 4; y < points.height - 4; y += 8) {
        for (double x = 4; x < points.width - 4; x += 8) {
            const int px = int(x * toPixels), py = int(y * toPixels);
            const auto expected = channels(picture.pixel(px, py));
            bool flat = true;
            for (int dy = -4; dy <= 4 && flat; ++dy)
                for (int dx = -4; dx <= 4 && flat; ++dx) flat = channels(picture.pixel(px + dx, py + dy)) == expected;
            if (!flat) continue;
            const int wx = int(left + x * scale), wy = int(top + y * scale);
            Uint32 value = 0;
            std::memcpy(&value,
                        static_cast<const Uint8*>(shown->pixels) + std::ptrdiff_t(wy) * shown->pitch +
                            wx * shown->format->BytesPerPixel,
                        shown->format->BytesPerPixel);
            Uint8 r = 0, g = 0, b = 0;
            SDL_GetRGB(value, shown->format, &r, &g, &b);
            ++samples.taken;
            if (std::abs(r - expected[0]) > 2 || std::abs(g - expected[1]) > 2 || std::abs(b - expected[2]) > 2)
                ++samples.wrong;
        }
    }
    SDL_UnlockSurface(shown);
    return samples;
}

}  // namespace testsupport

namespace testsupport {

// A window's own pixels, as the desktop shows them (0xRRGGBB, row by row).
struct ShownPixels {
    int width = 0, height = 0;
    std::vector<std::uint32_t> rgb;
    std::uint32_t at(int x, int y) const {
        if (x < 0 || y < 0 || x >= width || y >= height) return 0;
        return rgb[std::size_t(y) * std::size_t(width) + std::size_t(x)];
    }
};

inline ShownPixels shownPixels(SDL_Window* window) {
    ShownPixels out;
    SDL_Surface* surface = window ? SDL_GetWindowSurface(window) : nullptr;
    if (!surface || SDL_LockSurface(surface) != 0) return out;
    out.width = surface->w;
    out.height = surface->h;
    out.rgb.resize(std::size_t(out.width) * std::size_t(out.height));
    for (int y = 0; y < out.height; ++y)
        for (int x = 0; x < out.width; ++x) {
            Uint32 value = 0;
            std::memcpy(&value,
                        static_cast<const Uint8*>(surface->pixels) + std::ptrdiff_t(y) * surface->pitch +
                            x * surface->format->BytesPerPixel,
                        surface->format->BytesPerPixel);
            Uint8 r = 0, g = 0, b = 0;
            SDL_GetRGB(value, surface->format, &r, &g, &b);
            out.rgb[std::size_t(y) * std::size_t(out.width) + std::size_t(x)] =
                (Uint32(r) << 16) | (Uint32(g) << 8) | b;
        }
    SDL_UnlockSurface(surface);
    return out;
}

// Two colours no more than tolerance levels apart in every channel.
inline bool sameColour(std::uint32_t a, std::uint32_t b, int tolerance = 2) {
    for (int shift : {0, 8, 16})
        if (std::abs(int((a >> shift) & 0xff) - int((b >> shift) & 0xff)) > tolerance) return false;
    return true;
}

// How a hairline shows across its width: the window pixels from reach
// before to reach after centre (down a column at `along` for a level line,
// along a row for an upright one). A crisp hairline is `colour` on one
// pixel, the rest the background either side of it; blended pixels are
// those that are neither.
struct HairlineLook {
    int ofItsColour = 0;
    int blended = 0;
    std::string pixels;  // what was seen, for the failure's message
};

inline HairlineLook hairlineAcross(const ShownPixels& shown, bool level, int along, int centre, std::uint32_t colour,
                                   int reach = 2) {
    auto pixel = [&](int across) { return level ? shown.at(along, across) : shown.at(across, along); };
    const std::uint32_t before = pixel(centre - reach - 1), after = pixel(centre + reach + 1);
    HairlineLook look;
    for (int across = centre - reach; across <= centre + reach; ++across) {
        const std::uint32_t p = pixel(across);
        char hex[12];
        std::snprintf(hex, sizeof hex, "%06X ", unsigned(p));
        look.pixels += hex;
        if (sameColour(p, colour)) ++look.ofItsColour;
        else if (!sameColour(p, before) && !sameColour(p, after)) ++look.blended;
    }
    return look;
}

}  // namespace testsupport
