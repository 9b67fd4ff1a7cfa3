#pragma once

#include <cairo.h>

#include "platform/render/CairoPainter.h"
#include "platform/ui/HtmlPage.h"

namespace fuzzsupport {

// Draws the page as laid out, the screen's first part of it.
inline void drawPage(platform::HtmlPage& page) {
    cairo_surface_t* surface = cairo_image_surface_create(CAIRO_FORMAT_ARGB32, 64, 64);
    cairo_t* cr = cairo_create(surface);
    {
        platform::CairoPainter painter(cr);
        page.draw(painter, platform::Rect(0, 0, 320, 504));
    }
    cairo_destroy(cr);
    cairo_surface_destroy(surface);
}

// Lays the page out at the screen's width and draws it, as the web view does.
inline void layOutAndDraw(platform::HtmlPage& page) {
    page.layout(320, {320, 504});
    drawPage(page);
}

}  // namespace fuzzsupport
