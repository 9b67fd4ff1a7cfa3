#include "platform/render/CairoPainter.h"

#include <cairo.h>
#include <pango/pangocairo.h>

#include <algorithm>
#include <cmath>
#include <optional>

#include "platform/ui/DecodedImage.h"
#include "platform/ui/FontCacheLock.h"
#include "platform/ui/Image.h"
#include "platform/ui/TextLayout.h"

namespace platform {

namespace {

PangoLayout* createLayout(cairo_t* cr) {
    textlayout::FontCacheLock fonts;
    return pango_cairo_create_layout(cr);
}

}  // namespace

CairoPainter::CairoPainter(cairo_t* cr)
    : cr_(cr), layout_(createLayout(cr)), layouts_(pango_layout_get_context(layout_)) {
    textlayout::FontCacheLock fonts;
    textlayout::prepareContext(pango_layout_get_context(layout_));
    pango_layout_context_changed(layout_);
    alpha_.reserve(64);
    alpha_.push_back(1);
    squareClip_.reserve(64);
    squareClip_.push_back(true);
}

CairoPainter::~CairoPainter() {
    if (maskCr_) cairo_destroy(maskCr_);
    if (mask_) cairo_surface_destroy(mask_);
    textlayout::FontCacheLock fonts;
    g_object_unref(layout_);
}

void CairoPainter::save() {
    cairo_save(cr_);
    alpha_.push_back(alpha_.back());
    squareClip_.push_back(squareClip_.back());
}

void CairoPainter::restore() {
    // The state let go of may hold the last hold on a font.
    textlayout::FontCacheLock fonts;
    cairo_restore(cr_);
    if (alpha_.size() > 1) alpha_.pop_back();
    if (squareClip_.size() > 1) squareClip_.pop_back();
}

void CairoPainter::translate(double x, double y) { cairo_translate(cr_, x, y); }

void CairoPainter::concat(const AffineTransform& t) {
    cairo_matrix_t m;
    cairo_matrix_init(&m, t.a, t.b, t.c, t.d, t.tx, t.ty);
    cairo_transform(cr_, &m);
}

void CairoPainter::clipRect(Rect rect, double cornerRadius) {
    cairo_matrix_t m;
    cairo_get_matrix(cr_, &m);
    if (cornerRadius > 0 || m.xy != 0 || m.yx != 0) squareClip_.back() = false;
    path(rect, cornerRadius);
    cairo_clip(cr_);
}

void CairoPainter::multiplyAlpha(double alpha) { alpha_.back() *= std::clamp(alpha, 0.0, 1.0); }

void CairoPainter::setColor(Color c) { cairo_set_source_rgba(cr_, c.red, c.green, c.blue, c.alpha * alpha_.back()); }

void CairoPainter::path(Rect r, double radius) { roundedPath(cr_, r, radius); }

void CairoPainter::roundedPath(cairo_t* cr, Rect r, double radius) {
    radius = std::min({radius, r.width() / 2, r.height() / 2});
    if (radius <= 0) {
        cairo_rectangle(cr, r.minX(), r.minY(), r.width(), r.height());
        return;
    }
    cairo_new_sub_path(cr);
    cairo_arc(cr, r.maxX() - radius, r.minY() + radius, radius, -M_PI / 2, 0);
    cairo_arc(cr, r.maxX() - radius, r.maxY() - radius, radius, 0, M_PI / 2);
    cairo_arc(cr, r.minX() + radius, r.maxY() - radius, radius, M_PI / 2, M_PI);
    cairo_arc(cr, r.minX() + radius, r.minY() + radius, radius, M_PI, 3 * M_PI / 2);
    cairo_close_path(cr);
}

void CairoPainter::ellipsePath(Rect r) { ovalPath(cr_, r); }

void CairoPainter::ovalPath(cairo_t* cr, Rect r) {
    cairo_save(cr);
    cairo_translate(cr, r.midX(), r.midY());
    cairo_scale(cr, std::max(r.width() / 2, 1e-6), std::max(r.height() / 2, 1e-6));
    cairo_new_sub_path(cr);
    cairo_arc(cr, 0, 0, 1, 0, 2 * M_PI);
    cairo_restore(cr);
}

bool CairoPainter::fillThroughMask(Rect box, const std::function<void(cairo_t*)>& shape) {
    // Under a round clip the mask's blended edge would be blended again.
    if (!squareClip_.back()) return false;
    cairo_matrix_t m;
    cairo_get_matrix(cr_, &m);
    if (m.xy != 0 || m.yx != 0) return false;
    double x0 = box.minX(), y0 = box.minY(), x1 = box.maxX(), y1 = box.maxY();
    cairo_user_to_device(cr_, &x0, &y0);
    cairo_user_to_device(cr_, &x1, &y1);
    double cx0 = 0, cy0 = 0, cx1 = 0, cy1 = 0;
    cairo_clip_extents(cr_, &cx0, &cy0, &cx1, &cy1);
    cairo_user_to_device(cr_, &cx0, &cy0);
    cairo_user_to_device(cr_, &cx1, &cy1);
    // The shape's device pixels (one more round it for its blended edge)
    // that the clip lets through.
    const int ix0 = int(std::floor(std::max(std::min(x0, x1) - 1, std::min(cx0, cx1))));
    const int iy0 = int(std::floor(std::max(std::min(y0, y1) - 1, std::min(cy0, cy1))));
    const int ix1 = int(std::ceil(std::min(std::max(x0, x1) + 1, std::max(cx0, cx1))));
    const int iy1 = int(std::ceil(std::min(std::max(y0, y1) + 1, std::max(cy0, cy1))));
    const int w = ix1 - ix0, h = iy1 - iy0;
    if (w <= 0 || h <= 0) return true;  // wholly clipped away
    if (double(w) * h > kMaskPixels) return false;
    if (!mask_ || w > cairo_image_surface_get_width(mask_) || h > cairo_image_surface_get_height(mask_)) {
        const int mw = std::max(w, mask_ ? cairo_image_surface_get_width(mask_) : 0);
        const int mh = std::max(h, mask_ ? cairo_image_surface_get_height(mask_) : 0);
        if (maskCr_) cairo_destroy(maskCr_);
        if (mask_) cairo_surface_destroy(mask_);
        mask_ = cairo_image_surface_create(CAIRO_FORMAT_A8, mw, mh);
        maskCr_ = cairo_create(mask_);
    }
    cairo_identity_matrix(maskCr_);
    cairo_reset_clip(maskCr_);
    cairo_rectangle(maskCr_, 0, 0, w, h);
    cairo_clip(maskCr_);
    cairo_set_operator(maskCr_, CAIRO_OPERATOR_CLEAR);
    cairo_paint(maskCr_);
    cairo_set_operator(maskCr_, CAIRO_OPERATOR_OVER);
    cairo_matrix_t shifted = m;
    shifted.x0 -= ix0;
    shifted.y0 -= iy0;
    cairo_set_matrix(maskCr_, &shifted);
    shape(maskCr_);
    cairo_set_source_rgba(maskCr_, 1, 1, 1, 1);
    cairo_fill(maskCr_);
    cairo_surface_flush(mask_);
    cairo_save(cr_);
    cairo_identity_matrix(cr_);
    cairo_rectangle(cr_, ix0, iy0, w, h);
    cairo_clip(cr_);
    cairo_mask_surface(cr_, mask_, ix0, iy0);
    cairo_restore(cr_);
    return true;
}

std::optional<Rect> CairoPainter::onDevicePixels(Rect rect, bool onlyHairline) const {
    cairo_matrix_t m;
    cairo_get_matrix(cr_, &m);
    if (m.xy != 0 || m.yx != 0) return std::nullopt;
    double x0 = rect.minX(), y0 = rect.minY(), x1 = rect.maxX(), y1 = rect.maxY();
    cairo_user_to_device(cr_, &x0, &y0);
    cairo_user_to_device(cr_, &x1, &y1);
    if (x1 < x0) std::swap(x0, x1);
    if (y1 < y0) std::swap(y0, y1);
    const bool levelLine = y1 - y0 < kHairlinePixels, uprightLine = x1 - x0 < kHairlinePixels;
    if (onlyHairline && !levelLine && !uprightLine) return std::nullopt;
    // A hairline takes whole device rows (or columns), as many as it is
    // thick rounded and at least one, centred where its middle falls; any
    // other edge goes to the nearest pixel boundary.
    auto line = [](double& from, double& to) {
        const double thickness = std::max(1.0, std::round(to - from));
        from = std::floor((from + to) / 2 - thickness / 2 + 0.5);
        to = from + thickness;
    };
    auto edges = [](double& from, double& to) {
        from = std::round(from);
        to = std::round(to);
    };
    levelLine ? line(y0, y1) : edges(y0, y1);
    uprightLine ? line(x0, x1) : edges(x0, x1);
    return Rect(x0, y0, x1 - x0, y1 - y0);
}

void CairoPainter::fillDevice(const std::vector<Rect>& rects) {
    // The path is kept in device space across the matrix's save and restore.
    cairo_save(cr_);
    cairo_identity_matrix(cr_);
    for (const auto& r : rects) cairo_rectangle(cr_, r.minX(), r.minY(), r.width(), r.height());
    cairo_restore(cr_);
    // Where two sides of an outline meet, a corner pixel is filled once.
    cairo_set_fill_rule(cr_, CAIRO_FILL_RULE_WINDING);
    cairo_fill(cr_);
}

void CairoPainter::fillRect(Rect rect, Color color, double cornerRadius) {
    if (color.alpha <= 0 || rect.isEmpty()) return;
    setColor(color);
    if (cornerRadius <= 0) {
        if (auto pixels = onDevicePixels(rect, false)) {
            fillDevice({*pixels});
            return;
        }
    }
    // A round shape's coverage is drawn aside and laid on in one go:
    // cairo lays a shape filled in place on row by row.
    if (fillThroughMask(rect, [&](cairo_t* cr) { roundedPath(cr, rect, cornerRadius); })) return;
    path(rect, cornerRadius);
    cairo_fill(cr_);
}

void CairoPainter::strokeRect(Rect rect, Color color, double lineWidth, double cornerRadius) {
    if (color.alpha <= 0 || lineWidth <= 0) return;
    setColor(color);
    if (cornerRadius <= 0) {
        // A thin square outline is four hairlines, each on whole pixels.
        const double half = lineWidth / 2;
        const Rect sides[] = {
            Rect(rect.minX() - half, rect.minY() - half, rect.width() + lineWidth, lineWidth),
            Rect(rect.minX() - half, rect.maxY() - half, rect.width() + lineWidth, lineWidth),
            Rect(rect.minX() - half, rect.minY() - half, lineWidth, rect.height() + lineWidth),
            Rect(rect.maxX() - half, rect.minY() - half, lineWidth, rect.height() + lineWidth),
        };
        std::vector<Rect> lines;
        for (const auto& side : sides)
            if (auto line = onDevicePixels(side, true)) lines.push_back(*line);
        if (lines.size() == 4) {
            fillDevice(lines);
            return;
        }
    }
    cairo_set_line_width(cr_, lineWidth);
    path(rect, cornerRadius);
    cairo_stroke(cr_);
}

void CairoPainter::fillEllipse(Rect rect, Color color) {
    if (color.alpha <= 0 || rect.isEmpty()) return;
    setColor(color);
    if (fillThroughMask(rect, [&](cairo_t* cr) { ovalPath(cr, rect); })) return;
    ellipsePath(rect);
    cairo_fill(cr_);
}

void CairoPainter::strokeEllipse(Rect rect, Color color, double lineWidth) {
    if (color.alpha <= 0 || lineWidth <= 0) return;
    setColor(color);
    cairo_set_line_width(cr_, lineWidth);
    ellipsePath(rect);
    cairo_stroke(cr_);
}

void CairoPainter::drawLine(Point from, Point to, Color color, double lineWidth) {
    if (color.alpha <= 0 || lineWidth <= 0) return;
    setColor(color);
    if (from.x == to.x || from.y == to.y) {
        // Level or upright: the line with its round caps' reach, as a
        // hairline on whole pixels when it is one.
        const double half = lineWidth / 2;
        const Rect span(std::min(from.x, to.x) - half, std::min(from.y, to.y) - half,
                        std::abs(to.x - from.x) + lineWidth, std::abs(to.y - from.y) + lineWidth);
        if (auto line = onDevicePixels(span, true)) {
            fillDevice({*line});
            return;
        }
    }
    cairo_set_line_width(cr_, lineWidth);
    cairo_set_line_cap(cr_, CAIRO_LINE_CAP_ROUND);
    cairo_move_to(cr_, from.x, from.y);
    cairo_line_to(cr_, to.x, to.y);
    cairo_stroke(cr_);
    cairo_set_line_cap(cr_, CAIRO_LINE_CAP_BUTT);
}

void CairoPainter::drawText(const std::string& utf8, Rect rect, const Font& font, Color color,
                            TextAlignment alignment, int maxLines) {
    if (utf8.empty() || color.alpha <= 0 || rect.width() <= 0) return;
    textlayout::FontCacheLock fonts;
    PangoLayout* layout = layouts_.layout(utf8, font, rect.width(), maxLines, alignment, rect.height());
    setColor(color);
    cairo_move_to(cr_, rect.minX(), rect.minY());
    pango_cairo_show_layout(cr_, layout);
    cairo_new_path(cr_);
}

void CairoPainter::drawTextWithLinks(const std::string& utf8, Rect rect, const Font& font, Color color,
                                     const std::vector<ByteSpan>& links, Color linkColor, TextAlignment alignment,
                                     int maxLines) {
    if (utf8.empty() || color.alpha <= 0 || rect.width() <= 0) return;
    textlayout::FontCacheLock fonts;
    const double byHeight = maxLines <= 0 && rect.height() > 0 ? rect.height() : 0.0;
    textlayout::configure(layout_, utf8, font, rect.width(), maxLines, alignment, byHeight);
    // Links past what is laid out are not drawn.
    const std::size_t shown = textlayout::shownLength(utf8, font, rect.width(), maxLines, byHeight);
    PangoAttrList* attributes = pango_attr_list_new();
    auto channel = [](double value) { return guint16(std::clamp(value, 0.0, 1.0) * 65535); };
    for (const auto& [first, length] : links) {
        if (first >= shown) continue;
        const auto start = guint(first);
        const auto end = guint(std::min(shown, first + length));
        PangoAttribute* tint =
            pango_attr_foreground_new(channel(linkColor.red), channel(linkColor.green), channel(linkColor.blue));
        tint->start_index = start, tint->end_index = end;
        pango_attr_list_insert(attributes, tint);
        PangoAttribute* underline = pango_attr_underline_new(PANGO_UNDERLINE_SINGLE);
        underline->start_index = start, underline->end_index = end;
        pango_attr_list_insert(attributes, underline);
    }
    pango_layout_set_attributes(layout_, attributes);
    pango_attr_list_unref(attributes);
    setColor(color);
    cairo_move_to(cr_, rect.minX(), rect.minY());
    pango_cairo_show_layout(cr_, layout_);
    cairo_new_path(cr_);
    pango_layout_set_attributes(layout_, nullptr);
}

void CairoPainter::drawTextRun(const std::string& utf8, Point origin, const TextStyle& style, Color color) {
    if (utf8.empty() || color.alpha <= 0) return;
    textlayout::FontCacheLock fonts;
    textlayout::configureRun(layout_, utf8, style);
    setColor(color);
    cairo_move_to(cr_, origin.x, origin.y);
    pango_cairo_show_layout(cr_, layout_);
    cairo_new_path(cr_);
}

void CairoPainter::drawPlaceholder(Rect rect) {
    fillRect(rect, Color::gray(0.86));
    strokeRect(rect.insetBy(0.25, 0.25), Color::gray(0.66), 0.5);
}

void CairoPainter::drawImage(const Image& image, Rect rect) {
    if (rect.isEmpty()) return;
    if (image.isSolid()) {
        fillRect(rect, image.solidColor());
        return;
    }
    // A picture from outside may cost seconds to decode: drawing never waits
    // for it, and shows the placeholder until a worker has its pixels.
    cairo_surface_t* pixels = image.isPlaceholder() ? nullptr : surfaceForDrawing(image);
    if (!pixels) {
        drawPlaceholder(rect);
        return;
    }
    int w = cairo_image_surface_get_width(pixels), h = cairo_image_surface_get_height(pixels);
    if (drawPrescaled(pixels, rect, w, h)) return;
    cairo_save(cr_);
    cairo_rectangle(cr_, rect.minX(), rect.minY(), rect.width(), rect.height());
    cairo_clip(cr_);
    cairo_translate(cr_, rect.minX(), rect.minY());
    cairo_scale(cr_, rect.width() / w, rect.height() / h);
    cairo_set_source_surface(cr_, pixels, 0, 0);
    cairo_pattern_set_filter(cairo_get_source(cr_), CAIRO_FILTER_GOOD);
    cairo_pattern_set_extend(cairo_get_source(cr_), CAIRO_EXTEND_PAD);
    cairo_paint_with_alpha(cr_, alpha_.back());
    cairo_restore(cr_);
}

// One repeating pattern over the area: Cairo fills each pixel of it once,
// so a tile of one pixel costs what a tile of the area's size costs.
void CairoPainter::drawImageTiled(const Image& image, Rect area, Rect tile) {
    if (area.isEmpty() || tile.isEmpty()) return;
    if (image.isSolid()) {
        fillRect(area, image.solidColor());
        return;
    }
    cairo_surface_t* pixels = image.isPlaceholder() ? nullptr : surfaceForDrawing(image);
    if (!pixels) {
        fillRect(area, Color::gray(0.86));  // the placeholder's colour, the area over
        return;
    }
    const int w = cairo_image_surface_get_width(pixels), h = cairo_image_surface_get_height(pixels);
    cairo_pattern_t* pattern = cairo_pattern_create_for_surface(pixels);
    cairo_pattern_set_extend(pattern, CAIRO_EXTEND_REPEAT);
    // From the page's points to the picture's pixels: a tile is the picture
    // scaled to the tile's size, counted from the tile's corner. The corner
    // is taken as the last one at or before the area's: the pattern's own
    // coordinates stay within the area, which the pixel library needs (its
    // transforms hold 16 bits of whole pixels, a box half a million points
    // down would sample outside its picture).
    const double originX = tile.minX() + std::floor((area.minX() - tile.minX()) / tile.width()) * tile.width();
    const double originY = tile.minY() + std::floor((area.minY() - tile.minY()) / tile.height()) * tile.height();
    cairo_matrix_t m;
    cairo_matrix_init_scale(&m, w / tile.width(), h / tile.height());
    cairo_matrix_translate(&m, -originX, -originY);
    cairo_pattern_set_matrix(pattern, &m);
    cairo_pattern_set_filter(pattern, CAIRO_FILTER_GOOD);
    cairo_save(cr_);
    cairo_rectangle(cr_, area.minX(), area.minY(), area.width(), area.height());
    cairo_clip(cr_);
    cairo_set_source(cr_, pattern);
    cairo_paint_with_alpha(cr_, alpha_.back());
    cairo_restore(cr_);
    cairo_pattern_destroy(pattern);
}

bool CairoPainter::drawPrescaled(cairo_surface_t* pixels, Rect rect, int width, int height) {
    cairo_matrix_t m;
    cairo_get_matrix(cr_, &m);
    if (m.xy != 0 || m.yx != 0 || m.xx <= 0 || m.yy <= 0) return false;
    // Only where the picture lands on whole device pixels: then a copy scaled
    // once is the very picture the filter would make in place.
    double x0 = rect.minX(), y0 = rect.minY(), x1 = rect.maxX(), y1 = rect.maxY();
    cairo_user_to_device(cr_, &x0, &y0);
    cairo_user_to_device(cr_, &x1, &y1);
    auto whole = [](double v) { return std::abs(v - std::round(v)) < 1e-6; };
    if (!whole(x0) || !whole(y0) || !whole(x1) || !whole(y1)) return false;
    const int dx = int(std::lround(x0)), dy = int(std::lround(y0));
    const int dw = int(std::lround(x1)) - dx, dh = int(std::lround(y1)) - dy;
    if (dw == width && dh == height) return false;  // nothing to scale
    cairo_surface_t* scaled = scaledImages_.scaled(pixels, dw, dh);
    if (!scaled) return false;
    cairo_save(cr_);
    cairo_identity_matrix(cr_);
    cairo_rectangle(cr_, dx, dy, dw, dh);
    cairo_clip(cr_);
    cairo_set_source_surface(cr_, scaled, dx, dy);
    cairo_paint_with_alpha(cr_, alpha_.back());
    cairo_restore(cr_);
    return true;
}

}  // namespace platform
