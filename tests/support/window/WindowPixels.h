#pragma once

#include <SDL.h>

#include <algorithm>
#include <array>
#include <cstdlib>
#include <cstring>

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
