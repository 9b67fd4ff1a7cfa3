#pragma once

#include <vector>

#include "platform/render/ScaledImageCache.h"
#include "platform/render/TextLayoutCache.h"
#include "platform/ui/Painter.h"

typedef struct _cairo cairo_t;
typedef struct _PangoLayout PangoLayout;
typedef struct _cairo_surface cairo_surface_t;

namespace platform {

// Painter on a Cairo context. Coordinates are points; the context's matrix
// carries the screen's scale. Opacity multiplies down the save/restore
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
    void drawTextRun(const std::string& utf8, Point origin, const TextStyle& style, Color color) override;
    void drawTextWithLinks(const std::string& utf8, Rect rect, const Font& font, Color color,
                           const std::vector<ByteSpan>& links, Color linkColor, TextAlignment alignment,
                           int maxLines) override;

    double alpha() const { return alpha_.back(); }

private:
    void setColor(Color c);
    void path(Rect rect, double radius);
    void ellipsePath(Rect rect);
    void drawPlaceholder(Rect rect);
    // Draws a picture that lands scaled on whole device pixels from a copy
    // scaled once; false (nothing drawn) when it does not.
    bool drawPrescaled(cairo_surface_t* pixels, Rect rect, int width, int height);

    cairo_t* cr_;
    PangoLayout* layout_;
    // Plain text (the most drawn) comes laid out from here; styled and
    // linked text, rarer, is laid out afresh in layout_.
    TextLayoutCache layouts_;
    std::vector<double> alpha_;
    ScaledImageCache scaledImages_;
};

}  // namespace platform
