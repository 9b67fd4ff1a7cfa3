#pragma once

#include <cstddef>
#include <string>
#include <utility>
#include <vector>

#include "platform/ui/Font.h"
#include "platform/ui/Geometry.h"
#include "platform/ui/TextRun.h"

namespace platform {

class Image;

// What a view draws with. Coordinates are points in the view's own space;
// the renderer implements it with Cairo at the screen's scale.
class Painter {
public:
    virtual ~Painter() = default;

    virtual void save() = 0;
    virtual void restore() = 0;
    virtual void translate(double x, double y) = 0;
    virtual void concat(const AffineTransform& transform) = 0;
    virtual void clipRect(Rect rect, double cornerRadius = 0) = 0;
    // Multiplies the opacity of everything drawn until the matching restore().
    virtual void multiplyAlpha(double alpha) = 0;

    virtual void fillRect(Rect rect, Color color, double cornerRadius = 0) = 0;
    virtual void strokeRect(Rect rect, Color color, double lineWidth, double cornerRadius = 0) = 0;
    virtual void fillEllipse(Rect rect, Color color) = 0;
    virtual void strokeEllipse(Rect rect, Color color, double lineWidth) = 0;
    virtual void drawLine(Point from, Point to, Color color, double lineWidth) = 0;
    // maxLines 0 = as many as fit; text that does not fit ends in an ellipsis.
    virtual void drawText(const std::string& utf8, Rect rect, const Font& font, Color color,
                          TextAlignment alignment = TextAlignment::Left, int maxLines = 1) = 0;
    virtual void drawImage(const Image& image, Rect rect) = 0;
    // Covers area with the picture drawn at tile's size, repeated in both
    // directions from tile's corner (a repeated background). The renderer
    // fills the area with one pattern, whatever the tile's size; painters
    // without patterns draw each tile that meets the area.
    virtual void drawImageTiled(const Image& image, Rect area, Rect tile);
    // (first byte, length) of a stretch of UTF-8 text.
    using ByteSpan = std::pair<std::size_t, std::size_t>;
    // Like drawText, with the given byte spans drawn underlined in linkColor.
    // Painters without styled text draw it plain.
    virtual void drawTextWithLinks(const std::string& utf8, Rect rect, const Font& font, Color color,
                                   const std::vector<ByteSpan>& links, Color /*linkColor*/,
                                   TextAlignment alignment = TextAlignment::Left, int maxLines = 1) {
        (void)links;
        drawText(utf8, rect, font, color, alignment, maxLines);
    }
    // One unwrapped line in a web page's style, its top-left corner at
    // origin. Painters without styled text draw it in the nearest system font.
    virtual void drawTextRun(const std::string& utf8, Point origin, const TextStyle& style, Color color) {
        drawText(utf8, Rect(origin.x, origin.y, measureTextRun(utf8, style) + 1, style.size * 1.5),
                 Font{style.size, style.weight >= 600}, color);
    }
};

// The height the screens' row and box rules measure text within: a text
// taller than that ends with its last line that fits.
inline constexpr double kTallestMeasuredText = 9999;

// Text size in points, measured the way the renderer will draw it. With
// maxHeight above 0 (and maxLines 0) the text ends with the last line that
// fits that height, as a label of that height draws it. Only the part of the
// text such a box could show is laid out (textlayout::shownLength).
Size measureText(const std::string& utf8, const Font& font, double maxWidth = 0, int maxLines = 0,
                 double maxHeight = 0);

// What measureText's remembered answers did on the calling thread since it
// started (each thread measures with its own): for benchmarks and tests.
struct TextMeasureStats {
    std::size_t hits = 0;
    std::size_t misses = 0;
    std::size_t entries = 0;
    std::size_t bytes = 0;  // what the remembered answers hold, estimated
};
TextMeasureStats textMeasureStats();

}  // namespace platform
