#pragma once

#include <functional>
#include <optional>
#include <vector>

#include "platform/render/ScaledImageCache.h"
#include "platform/render/TextLayoutCache.h"
#include "platform/ui/Painter.h"

typedef struct _cairo cairo_t;
typedef struct _PangoLayout PangoLayout;
typedef struct _cairo_surface cairo_surface_t;

namespace platform {

// Painter on a Cairo context. Coordinates are points; the context's matrix
// carries the screen's scale, whatever it is (a window draws at its own).
// Square fills and hairlines land on whole device pixels at any scale. Opacity multiplies down the save/restore
// stack (each draw is faded by it, rather than composited as a group: cheap
// and close enough for the overlapping cases the screens have).
class CairoPainter final : public Painter {
public:
    explicit CairoPainter(cairo_t* cr);
    ~CairoPainter() override;
    CairoPainter(const CairoPainter&) = delete;
    CairoPainter& operator=(const CairoPainter&) = delete;

    void save() override;
    void restore() override;
    void translate(double x, double y) override;
    void concat(const AffineTransform& transform) override;
    void clipRect(Rect rect, double cornerRadius = 0) override;
    void multiplyAlpha(double alpha) override;

    void fillRect(Rect rect, Color color, double cornerRadius = 0) override;
    void strokeRect(Rect rect, Color color, double lineWidth, double cornerRadius = 0) override;
    void fillEllipse(Rect rect, Color color) override;
    void strokeEllipse(Rect rect, Color color, double lineWidth) override;
    void drawLine(Point from, Point to, Color color, double lineWidth) override;
    void drawText(const std::string& utf8, Rect rect, const Font& font, Color color,
                  TextAlignment alignment = TextAlignment::Left, int maxLines = 1) override;
    void drawImage(const Image& image, Rect rect) override;
    void drawImageTiled(const Image& image, Rect area, Rect tile) override;
    void drawTextRun(const std::string& utf8, Point origin, const TextStyle& style, Color color) override;
    void drawTextWithLinks(const std::string& utf8, Rect rect, const Font& font, Color color,
                           const std::vector<ByteSpan>& links, Color linkColor, TextAlignment alignment,
                           int maxLines) override;

    double alpha() const { return alpha_.back(); }

    // Lines thinner than this many device pixels are hairlines.
    static constexpr double kHairlinePixels = 2;

private:
    void setColor(Color c);
    void path(Rect rect, double radius);
    void ellipsePath(Rect rect);
    static void roundedPath(cairo_t* cr, Rect rect, double radius);
    static void ovalPath(cairo_t* cr, Rect rect);
    // Fills a round shape (shape makes its path, box holds it) under a
    // matrix square to the pixel grid: its coverage is drawn into a mask
    // of its pixels, then the colour is laid on through the mask in one
    // go, where cairo would lay a shape filled in place on row by row.
    // False (nothing drawn) when it cannot; true when drawn or clipped away.
    bool fillThroughMask(Rect box, const std::function<void(cairo_t*)>& shape);
    static constexpr double kMaskPixels = 1 << 20;
    void drawPlaceholder(Rect rect);
    // A rectangle in device pixels, moved onto whole pixels, when the
    // matrix keeps it square to the pixel grid (nothing otherwise): a
    // hairline (thinner than kHairlinePixels one way) onto whole rows or
    // columns, every other edge onto the nearest pixel boundary. Drawn
    // where they fall at a scale that is not a whole number, a half-point
    // hairline would be blended into two faint rows or fade to nearly
    // nothing, and a fill's edge would be a row of blended pixels. With
    // onlyHairline, nothing unless one way is a hairline's.
    std::optional<Rect> onDevicePixels(Rect rect, bool onlyHairline) const;
    // Fills device-pixel rectangles (as one shape) with the current colour.
    void fillDevice(const std::vector<Rect>& rects);
    // Draws a picture that lands scaled on whole device pixels from a copy
    // scaled once; false (nothing drawn) when it does not.
    bool drawPrescaled(cairo_surface_t* pixels, Rect rect, int width, int height);

    cairo_t* cr_;
    PangoLayout* layout_;
    // Plain text (the most drawn) comes laid out from here; styled and
    // linked text, rarer, is laid out afresh in layout_.
    TextLayoutCache layouts_;
    std::vector<double> alpha_;
    // Whether every clip on the save stack is a square one, square to the grid.
    std::vector<bool> squareClip_;
    ScaledImageCache scaledImages_;
    // The mask round shapes are drawn into, kept for the next.
    cairo_surface_t* mask_ = nullptr;
    cairo_t* maskCr_ = nullptr;
};

}  // namespace platform
