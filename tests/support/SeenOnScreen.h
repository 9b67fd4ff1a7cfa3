#pragma once

#include <cairo.h>

#include <algorithm>
#include <cmath>
#include <cstdlib>

#include "platform/render/ViewRenderer.h"
#include "platform/ui/View.h"
#include "platform/ui/Window.h"

namespace testsupport {

// Whether the user sees the view: the window is drawn as a frame is (running
// animations at the clock's present), once as it is and once with the view
// hidden, and the two pictures differ inside the view's place on the screen.
// A view that is hidden, transparent, covered by what is drawn over it or
// outside the window changes nothing there.
inline bool seenOnScreen(platform::Window& window, platform::View& view) {
    if (!view.isDescendantOf(window)) return false;
    window.layoutTree();
    const platform::Size size = window.frame().size;
    platform::ViewRenderer shown(size), without(size);
    shown.render(window);
    const bool wasHidden = view.isHidden();
    view.setHidden(true);
    without.render(window);
    view.setHidden(wasHidden);

    const platform::Rect place = view.convertRectTo(view.bounds(), &window);
    const double scale = shown.scale();
    const int left = std::max(0, int(std::floor(place.minX() * scale)));
    const int top = std::max(0, int(std::floor(place.minY() * scale)));
    const int right = std::min(shown.pixelWidth(), int(std::ceil((place.minX() + place.width()) * scale)));
    const int bottom = std::min(shown.pixelHeight(), int(std::ceil((place.minY() + place.height()) * scale)));
    cairo_surface_t* a = shown.surface();
    cairo_surface_t* b = without.surface();
    cairo_surface_flush(a);
    cairo_surface_flush(b);
    const int stride = cairo_image_surface_get_stride(a);
    const unsigned char* pa = cairo_image_surface_get_data(a);
    const unsigned char* pb = cairo_image_surface_get_data(b);
    for (int y = top; y < bottom; ++y)
        for (int x = left * 4; x < right * 4; ++x)
            if (std::abs(int(pa[y * stride + x]) - int(pb[y * stride + x])) > 8) return true;
    return false;
}

}  // namespace testsupport
