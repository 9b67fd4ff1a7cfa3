#include "platform/render/WindowIcon.h"

#include <SDL.h>
#include <gdk-pixbuf/gdk-pixbuf.h>

namespace platform {

namespace {

// A desktop icon needs no more than this; a larger file is not ours.
constexpr int kLargestIconSide = 1024;

}  // namespace

bool setWindowIcon(SDL_Window* window, const std::filesystem::path& png) {
    if (!window) return false;
    int width = 0, height = 0;
    if (!gdk_pixbuf_get_file_info(png.c_str(), &width, &height) || width <= 0 || height <= 0 ||
        width > kLargestIconSide || height > kLargestIconSide)
        return false;
    GdkPixbuf* loaded = gdk_pixbuf_new_from_file(png.c_str(), nullptr);
    if (!loaded) return false;
    // Four bytes a pixel in R, G, B, A order, whatever the file held.
    GdkPixbuf* pixels = gdk_pixbuf_add_alpha(loaded, FALSE, 0, 0, 0);
    g_object_unref(loaded);
    if (!pixels) return false;
    SDL_Surface* surface = SDL_CreateRGBSurfaceWithFormatFrom(
        gdk_pixbuf_get_pixels(pixels), gdk_pixbuf_get_width(pixels), gdk_pixbuf_get_height(pixels), 32,
        gdk_pixbuf_get_rowstride(pixels), SDL_PIXELFORMAT_RGBA32);
    bool set = surface != nullptr;
    if (surface) {
        SDL_SetWindowIcon(window, surface);  // SDL keeps its own copy
        SDL_FreeSurface(surface);
    }
    g_object_unref(pixels);
    return set;
}

}  // namespace platform
