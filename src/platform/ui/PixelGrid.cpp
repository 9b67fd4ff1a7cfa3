#include "platform/ui/PixelGrid.h"

#include <cxxabi.h>

#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <memory>
#include <typeinfo>

#include "platform/ui/Label.h"

namespace platform {

namespace {

// Closer than this to a whole device pixel counts as on it: sums of
// quarters and halves in doubles, not drawing.
constexpr double kTolerance = 1e-3;

double fraction(double devicePixels) {
    double f = devicePixels - std::floor(devicePixels);
    return f > 1 - kTolerance ? 0 : f;
}

bool whole(double devicePixels) { return fraction(devicePixels) < kTolerance; }

bool sameFraction(double a, double b) { return whole(a - b); }

std::string className(const View& view) {
    const char* mangled = typeid(view).name();
    int status = 0;
    std::unique_ptr<char, void (*)(void*)> readable(abi::__cxa_demangle(mangled, nullptr, nullptr, &status), std::free);
    std::string name = status == 0 && readable ? readable.get() : mangled;
    if (auto colon = name.rfind("::"); colon != std::string::npos) name = name.substr(colon + 2);
    return name;
}

std::string describe(const View& view, const Rect& points) {
    char place[96];
    std::snprintf(place, sizeof place, " at %g,%g %gx%g", points.minX(), points.minY(), points.width(), points.height());
    std::string name = className(view);
    if (auto text = view.accessibilityText(); !text.empty()) name += " \"" + text.substr(0, 40) + "\"";
    return name + place;
}

std::string numbers(const char* what, double x, double y) {
    char text[96];
    std::snprintf(text, sizeof text, "%s %g,%g device pixels", what, x, y);
    return text;
}

// A label that draws nothing but its text: Pango places glyphs at any
// fraction of a pixel and smooths their edges, so a fractional place (a
// label after a measured text) only moves the text, it loses nothing.
bool drawsOnlyText(const View& view) {
    return dynamic_cast<const Label*>(&view) && view.subviews().empty() && view.backgroundColor().alpha == 0 &&
           view.borderWidth() == 0;
}

bool fillsOrOutlines(const View& view) {
    if (view.borderWidth() > 0 && view.borderColor().alpha > 0) return true;
    return view.drawsOnlyBackground() && view.backgroundColor().alpha > 0;
}

class Walker {
public:
    Walker(const View& root, double scale) : scale_(scale), screen_(root.bounds()) {}

    // parentContent: the device transform the parent gives its subviews
    // (a pure translation here; see below).
    void visit(const View& view, const AffineTransform& parentContent) {
        if (view.isHidden()) return;
        if (view.hasAnimations()) return;  // on its way, not at rest
        const View::Presentation p = view.presentation();
        if (p.alpha < 0.01) return;
        if (!(p.transform.b == 0 && p.transform.c == 0 && p.transform.a == 1 && p.transform.d == 1)) return;
        const double w = p.frame.width(), h = p.frame.height();
        // As the renderer places it: the frame's origin (a translation-only
        // transform moves it on), then the bounds origin for what it holds.
        const double ox = p.frame.minX() + p.transform.tx, oy = p.frame.minY() + p.transform.ty;
        const AffineTransform own = AffineTransform::translation(ox, oy).concat(parentContent);
        const AffineTransform content = AffineTransform::translation(-p.boundsOrigin.x, -p.boundsOrigin.y).concat(own);
        const Point topLeft = own.apply({0, 0});
        const Rect points(topLeft.x, topLeft.y, w, h);
        // A view off the screen is not looked at, but what it holds may
        // reach the screen (a view of no size holding others, say).
        const bool holdsOnly = w * h == 0 && !view.subviews().empty();
        if (points.intersects(screen_) || holdsOnly) {
            ++report.checked;
            const double x = topLeft.x * scale_, y = topLeft.y * scale_;
            const double px = parentContent.tx * scale_, py = parentContent.ty * scale_;
            if (!drawsOnlyText(view) && !(sameFraction(x, px) && sameFraction(y, py)) && !(whole(x) && whole(y)))
                report.off.push_back({describe(view, points), numbers("frame's origin at", x, y)});
            else if (fillsOrOutlines(view) && !(whole(w * scale_) && whole(h * scale_)))
                // Its size brings the fraction in: one edge falls between
                // two pixels (an origin off the grid is its parent's doing,
                // named there).
                report.off.push_back({describe(view, points), numbers("filled edges at", x, y) + " to " +
                                                                  numbers("", x + w * scale_, y + h * scale_)});
            const double cx = content.tx * scale_, cy = content.ty * scale_;
            if (!(sameFraction(cx, x) && sameFraction(cy, y)) && !(whole(cx) && whole(cy)))
                report.off.push_back({describe(view, points), numbers("content offset puts its subviews at", cx, cy)});
        }
        for (const auto& child : view.subviews()) visit(*child, content);
    }

    PixelGridReport report;

private:
    double scale_;
    Rect screen_;
};

}  // namespace

PixelGridReport checkPixelGrid(const View& root, double scale) {
    Walker walker(root, scale);
    if (root.isHidden()) return walker.report;
    // The root sits at the origin whatever its frame says.
    const auto p = root.presentation();
    const AffineTransform content = AffineTransform::translation(-p.boundsOrigin.x, -p.boundsOrigin.y);
    for (const auto& child : root.subviews()) walker.visit(*child, content);
    return walker.report;
}

}  // namespace platform
