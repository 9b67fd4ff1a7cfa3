/*
 * Compares a window's partially repainted picture with a fresh whole render and reports where they
 * differ, naming the screen in front. FrameCheck::check keeps one whole-render surface, renders
 * the window into it, and hands both pictures to differingPixels, which returns the bounding
 * rectangle of pixels whose channels differ beyond a tolerance. A difference is printed to stderr,
 * may be written out as two PNGs, and is kept in a list up to kKept entries. frontScreenName finds
 * the controller the user sees by walking down from the window's root controller through presented
 * controllers, navigation tops and visible children.
 */
#include "platform/render/FrameCheck.h"

#include <cairo.h>
#include <cxxabi.h>

#include <algorithm>
#include <cstdio>
#include <filesystem>
#include <cstdlib>
#include <cstring>
#include <typeinfo>

#include "platform/render/ViewRenderer.h"
#include "platform/ui/NavigationController.h"
#include "platform/ui/ViewAnimations.h"
#include "platform/ui/ViewController.h"
#include "platform/ui/Window.h"

namespace platform {

namespace {

// Demangles the dynamic type's name through the C++ ABI. When demangling fails (status not 0 or a
// null result), the raw mangled name is used instead. The unique_ptr releases the demangled buffer
// with std::free.
std::string className(const ViewController& controller) {
    const char* mangled = typeid(controller).name();
    int status = 0;
    std::unique_ptr<char, void (*)(void*)> readable(abi::__cxa_demangle(mangled, nullptr, nullptr, &status), std::free);
    std::string name = status == 0 && readable ? readable.get() : mangled;
    // Without the namespace: the screens are told apart by their own names.
    if (auto colon = name.rfind("::"); colon != std::string::npos) name = name.substr(colon + 2);
    return name;
}

// A controller counts as shown only if its view is loaded, lies inside window, and neither it nor
// any ancestor is hidden or below 0.01 alpha. A controller whose view is not loaded counts as not
// shown.
bool showsOnScreen(ViewController& controller, const Window& window) {
    if (!controller.isViewLoaded()) return false;
    auto view = controller.view();
    if (!view || !view->isDescendantOfOrSelf(window)) return false;
    for (auto v = view; v; v = v->superview()) {
        if (v->isHidden() || v->alpha() < 0.01) return false;
    }
    return true;
}

}  // namespace

bool FrameCheck::requested() {
    // Unset, empty or exactly "0" leaves the check off; any other value, even "false", turns it
    // on.
    const char* value = std::getenv("ZORVEK_FRAME_CHECK");
    return value && *value && std::strcmp(value, "0") != 0;
}

std::string FrameCheck::Difference::describe() const {
    char where[160];
    // The rectangle's origin and size are truncated to ints, and snprintf cuts the text at the
    // buffer's 160 bytes rather than running past it.
    std::snprintf(where, sizeof where, "x %d y %d, %d x %d device pixels", int(pixels.minX()), int(pixels.minY()),
                  int(pixels.width()), int(pixels.height()));
    return "screen " + screen + ", frame " + std::to_string(frame) + ": the partial picture differs from a whole render at " +
           where;
}

bool FrameCheck::check(Window& window, const ViewRenderer& picture, long frame) {
    ++checked_;
    // The whole-render surface is reused across frames and rebuilt only when the picture's size in
    // points or its scale changes, so both pictures are made from the same points and scale.
    if (!whole_ || !(whole_->points() == picture.points()) || whole_->scale() != picture.scale())
        whole_ = std::make_unique<ViewRenderer>(picture.points(), picture.scale());
    {
        // At the frame's own instant when the caller holds it.
        FrameInstant instant;
        whole_->render(window);
    }
    // Channels differing by up to kFrameCheckTolerance levels are ignored; an empty rectangle
    // means the frame agrees.
    const Rect differing = differingPixels(picture, *whole_, kFrameCheckTolerance);
    if (differing.isEmpty()) return true;
    // found_ counts every difference, while differences_ stops growing at kKept, so
    // differenceCount can exceed differences().size().
    ++found_;
    Difference difference{frontScreenName(window), frame, differing};
    std::fprintf(stderr, "zorvek: frame check: %s\n", difference.describe().c_str());
    // Both pictures of the first differences, to see what was lost.
    if (const char* folder = std::getenv("ZORVEK_FRAME_CHECK_PICTURES"); folder && *folder && found_ <= 20) {
        // Files are named frame-N-partial.png and frame-N-whole.png. found_ already includes this
        // difference, so the 21st and later differences write no pictures.
        const auto stem = std::filesystem::path(folder) / ("frame-" + std::to_string(frame));
        picture.writePng(stem.string() + "-partial.png");
        whole_->writePng(stem.string() + "-whole.png");
    }
    if (differences_.size() < kKept) differences_.push_back(std::move(difference));
    return false;
}

// The descent is bounded at 64 steps, and past that the controller reached so far is named. Each
// step prefers a presented controller, then a navigation controller's top, then a child whose view
// shows. It stops at a controller that has none of these.
std::string frontScreenName(const Window& window) {
    auto controller = window.rootViewController();
    if (!controller) return "(no screen)";
    for (int depth = 0; depth < 64; ++depth) {
        if (auto presented = controller->presentedViewController()) {
            controller = presented;
            continue;
        }
        if (auto navigation = std::dynamic_pointer_cast<NavigationController>(controller)) {
            if (auto top = navigation->topViewController()) {
                controller = top;
                continue;
            }
        }
        std::shared_ptr<ViewController> shown;
        // When several children show, the last one in childViewControllers wins, because shown is
        // reassigned on each match.
        for (const auto& child : controller->childViewControllers())
            if (child && showsOnScreen(*child, window)) shown = child;
        if (!shown) break;
        controller = shown;
    }
    // Example: a controller of class app::SettingsController titled Privacy is named
    // SettingsController "Privacy".
    std::string name = className(*controller);
    if (!controller->title().empty()) name += " \"" + controller->title() + "\"";
    return name;
}

// Surfaces of different pixel sizes count as differing everywhere: the result spans the larger
// width and the larger height. Otherwise the two are compared row by row, 4 bytes per pixel.
Rect differingPixels(const ViewRenderer& a, const ViewRenderer& b, int tolerance) {
    if (a.pixelWidth() != b.pixelWidth() || a.pixelHeight() != b.pixelHeight())
        return Rect(0, 0, std::max(a.pixelWidth(), b.pixelWidth()), std::max(a.pixelHeight(), b.pixelHeight()));
    cairo_surface_t* sa = a.surface();
    cairo_surface_t* sb = b.surface();
    // Flushing makes pending cairo drawing land in the image data before that data is read
    // directly.
    cairo_surface_flush(sa);
    cairo_surface_flush(sb);
    const unsigned char* da = cairo_image_surface_get_data(sa);
    const unsigned char* db = cairo_image_surface_get_data(sb);
    // Rows are addressed through each surface's own stride, which can be wider than the width
    // times 4.
    const int strideA = cairo_image_surface_get_stride(sa), strideB = cairo_image_surface_get_stride(sb);
    // The minimums start past the far edge and the maximums at -1, so the first differing pixel
    // sets all four; maxX still at -1 afterwards means nothing differed.
    int minX = a.pixelWidth(), minY = a.pixelHeight(), maxX = -1, maxY = -1;
    for (int y = 0; y < a.pixelHeight(); ++y) {
        const unsigned char* ra = da + std::ptrdiff_t(y) * strideA;
        const unsigned char* rb = db + std::ptrdiff_t(y) * strideB;
        // An identical row is skipped with one memcmp. Only the bytes within the width are
        // compared, not any stride padding.
        if (std::memcmp(ra, rb, std::size_t(a.pixelWidth()) * 4) == 0) continue;
        for (int x = 0; x < a.pixelWidth(); ++x) {
            for (int c = 0; c < 4; ++c) {
                if (std::abs(int(ra[x * 4 + c]) - int(rb[x * 4 + c])) > tolerance) {
                    minX = std::min(minX, x);
                    maxX = std::max(maxX, x);
                    minY = std::min(minY, y);
                    maxY = std::max(maxY, y);
                    // One channel over tolerance is enough to mark the pixel, so the remaining
                    // channels are not examined.
                    break;
                }
            }
        }
    }
    if (maxX < 0) return {};
    // Both ends are inclusive: differing pixels only at (3,5) and (7,9) give Rect(3,5,5,5).
    return Rect(minX, minY, maxX - minX + 1, maxY - minY + 1);
}

}  // namespace platform
