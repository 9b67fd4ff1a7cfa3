#include "platform/ui/HtmlDocumentContainer.h"

#include <glib.h>

#include <algorithm>
#include <climits>
#include <cstring>
#include <cmath>
#include <string_view>

#include "platform/ui/HtmlBounds.h"
#include "platform/ui/Image.h"
#include "platform/ui/Painter.h"
#include "platform/ui/WebAddress.h"

namespace platform {

namespace {

constexpr int kDefaultFontSize = 16;
constexpr double kMaxFontSize = 1000;

Color toColor(const litehtml::web_color& c) { return {c.red / 255.0, c.green / 255.0, c.blue / 255.0, c.alpha / 255.0}; }

Rect toRect(const litehtml::position& p) { return Rect(p.x, p.y, p.width, p.height); }

// position::bottom() adds in int, which a page's sizes can overflow.
double bottomOf(const litehtml::position& p) { return double(p.y) + double(p.height); }

TextStyle::Family familyOf(const std::string& faces) {
    std::string lower = faces;
    std::transform(lower.begin(), lower.end(), lower.begin(), [](unsigned char c) { return std::tolower(c); });
    if (lower.find("mono") != std::string::npos || lower.find("courier") != std::string::npos)
        return TextStyle::Family::Monospace;
    // "sans-serif" names serif too, so look at the first face only.
    std::string first = lower.substr(0, lower.find(','));
    if (first.find("serif") != std::string::npos && first.find("sans") == std::string::npos)
        return TextStyle::Family::Serif;
    if (first.find("times") != std::string::npos || first.find("georgia") != std::string::npos)
        return TextStyle::Family::Serif;
    return TextStyle::Family::Sans;
}

// Runs up to this long are drawn whole, however far they reach.
constexpr std::size_t kWholeRunBytes = 256;

// How many bytes of a run's text, in whole characters, fill at least width
// points from its start: all of it when it is short or no wider. A long
// word runs hundreds of screens past the right edge, and shaping all of it
// for every frame held the main thread for seconds; only its start is
// measured, twice as much as its average width suggests, and more while
// that falls short.
std::size_t shownBytes(std::string_view text, double runWidth, double width, const TextStyle& style) {
    if (text.size() <= kWholeRunBytes || runWidth <= width) return text.size();
    if (width <= 0) return 0;
    std::size_t characters = 0;
    for (char c : text)
        if ((static_cast<unsigned char>(c) & 0xC0) != 0x80) ++characters;
    const double advance = runWidth / double(std::max<std::size_t>(characters, 1));
    double wanted = width / std::max(advance, 1e-3) * 2 + 16;
    for (;;) {
        std::size_t end = 0;
        for (std::size_t counted = 0; end < text.size(); ++end) {
            if ((static_cast<unsigned char>(text[end]) & 0xC0) == 0x80) continue;
            if (double(counted++) >= wanted) break;
        }
        if (end >= text.size()) return text.size();
        if (measureTextRun(std::string(text.substr(0, end)), style) >= width) return end;
        wanted *= 2;
    }
}

// litehtml asks us to measure and draw texts it built itself, not only the
// page's words (bounded before it parsed them): list markers, a style's
// generated content, a word in capitals (which may be longer than the
// word). Each costs what a page's word of its length costs: past the
// longest word a page may hold, only its beginning is measured and drawn,
// cut at a character. strnlen, since the text may be far longer.
std::string_view boundedRun(const char* text) {
    std::size_t length = strnlen(text, kHtmlMaxWordBytes + 1);
    if (length <= kHtmlMaxWordBytes) return {text, length};
    length = kHtmlMaxWordBytes;
    while (length > 0 && (static_cast<unsigned char>(text[length]) & 0xC0) == 0x80) --length;
    return {text, length};
}

std::string changeCase(const std::string& text, bool upper) {
    gchar* changed = upper ? g_utf8_strup(text.c_str(), gssize(text.size()))
                           : g_utf8_strdown(text.c_str(), gssize(text.size()));
    std::string out = changed ? changed : text;
    g_free(changed);
    return out;
}

}  // namespace

HtmlDocumentContainer::HtmlDocumentContainer(std::string baseUrl, double textSizeFactor)
    : baseUrl_(std::move(baseUrl)), textSizeFactor_(textSizeFactor > 0 ? textSizeFactor : 1) {}

void HtmlDocumentContainer::setImage(const std::string& absoluteUrl, std::shared_ptr<Image> image) {
    images_[absoluteUrl] = std::move(image);
}

std::string HtmlDocumentContainer::absoluteUrl(const char* src, const char* baseurl) const {
    std::string reference = src ? src : "";
    std::string base = baseurl && *baseurl ? std::string(baseurl) : baseUrl_;
    if (reference.empty()) return "";
    return webaddress::resolve(base, reference);
}

const HtmlDocumentContainer::FontEntry* HtmlDocumentContainer::font(litehtml::uint_ptr handle) const {
    if (handle == 0 || handle > fonts_.size()) return nullptr;
    return fonts_[handle - 1].get();
}

std::shared_ptr<Image> HtmlDocumentContainer::image(const std::string& absoluteUrl) const {
    auto found = images_.find(absoluteUrl);
    return found == images_.end() ? nullptr : found->second;
}

void HtmlDocumentContainer::clipped(const std::function<void(Painter&)>& draw) {
    if (!painter_) return;
    painter_->save();
    for (const Rect& clip : clips_) painter_->clipRect(clip);
    draw(*painter_);
    painter_->restore();
}

litehtml::uint_ptr HtmlDocumentContainer::create_font(const char* faceName, int size, int weight,
                                                       litehtml::font_style italic, unsigned int decoration,
                                                       litehtml::font_metrics* fm) {
    auto entry = std::make_unique<FontEntry>();
    entry->style.family = familyOf(faceName ? faceName : "");
    // A page may ask for any size; past this the text could not show anyway,
    // and the metrics stay far inside int.
    entry->style.size = std::clamp(size * textSizeFactor_, 1.0, kMaxFontSize);
    entry->style.weight = std::clamp(weight, 100, 1000);
    entry->style.italic = italic == litehtml::fontStyleItalic;
    entry->decoration = decoration;
    entry->metrics = measureTextStyle(entry->style);
    if (fm) {
        fm->ascent = int(std::lround(entry->metrics.ascent));
        fm->descent = int(std::lround(entry->metrics.descent));
        fm->height = fm->ascent + fm->descent;
        fm->x_height = std::max(1, int(std::lround(entry->metrics.xHeight)));
        fm->draw_spaces = decoration != 0;
    }
    fonts_.push_back(std::move(entry));
    return fonts_.size();
}

void HtmlDocumentContainer::delete_font(litehtml::uint_ptr handle) {
    if (handle != 0 && handle <= fonts_.size()) fonts_[handle - 1].reset();
    std::string prefix = std::to_string(handle) + '\n';
    std::erase_if(widths_, [&](const auto& entry) { return entry.first.rfind(prefix, 0) == 0; });
}

int HtmlDocumentContainer::text_width(const char* text, litehtml::uint_ptr handle) {
    const FontEntry* f = font(handle);
    if (!f || !text) return 0;
    // Pages repeat their words; measuring each once per font saves most of
    // the layout's time on long pages.
    const std::string_view run = boundedRun(text);
    std::string key = std::to_string(handle) + '\n';
    key += run;
    auto found = widths_.find(key);
    if (found != widths_.end()) return found->second;
    int width = int(std::ceil(measureTextRun(std::string(run), f->style)));
    widths_.emplace(std::move(key), width);
    return width;
}

void HtmlDocumentContainer::draw_text(litehtml::uint_ptr, const char* text, litehtml::uint_ptr handle,
                                      litehtml::web_color color, const litehtml::position& pos) {
    const FontEntry* f = font(handle);
    if (!f || !text) return;
    const double baseline = bottomOf(pos) - std::lround(f->metrics.descent);
    const double top = baseline - f->metrics.ascent;
    // litehtml writes each numbered list item's marker here at every frame,
    // wherever the item lies: a text a line or more off the visible area is
    // not shaped.
    const double reach = f->metrics.height();
    if (baseline + reach < visible_.minY() || top - reach > visible_.maxY()) return;
    const std::string_view whole = boundedRun(text);
    const std::string run(whole.substr(0, shownBytes(whole, pos.width, visible_.maxX() - pos.x, f->style)));
    Color c = toColor(color);
    clipped([&](Painter& painter) {
        painter.drawTextRun(run, Point{double(pos.x), top}, f->style, c);
        double thickness = std::max(1.0, f->style.size / 14);
        auto line = [&](double y) { painter.fillRect(Rect(pos.x, y, pos.width, thickness), c); };
        if (f->decoration & litehtml::font_decoration_underline) line(baseline + thickness);
        if (f->decoration & litehtml::font_decoration_linethrough) line(baseline - f->metrics.xHeight / 2);
        if (f->decoration & litehtml::font_decoration_overline) line(top);
    });
}

int HtmlDocumentContainer::pt_to_px(int pt) const { return int(std::lround(pt * 96.0 / 72.0)); }

int HtmlDocumentContainer::get_default_font_size() const { return kDefaultFontSize; }

const char* HtmlDocumentContainer::get_default_font_name() const { return "sans-serif"; }

void HtmlDocumentContainer::draw_list_marker(litehtml::uint_ptr hdc, const litehtml::list_marker& marker) {
    Rect box = toRect(marker.pos);
    Color c = toColor(marker.color);
    // litehtml asks for every item's marker at every frame, wherever the
    // item lies: only those level with the visible area are drawn.
    const FontEntry* markerFont = font(marker.font);
    const double reach = markerFont ? markerFont->metrics.height() : 0;
    if (box.maxY() + reach < visible_.minY() || box.minY() - reach > visible_.maxY()) return;
    switch (marker.marker_type) {
        case litehtml::list_style_type_none: return;
        case litehtml::list_style_type_circle:
            clipped([&](Painter& p) { p.strokeEllipse(box.insetBy(0.5, 0.5), c, 1); });
            return;
        case litehtml::list_style_type_square:
            clipped([&](Painter& p) { p.fillRect(box, c); });
            return;
        case litehtml::list_style_type_disc:
            clipped([&](Painter& p) { p.fillEllipse(box, c); });
            return;
        default: break;
    }
    // Every numbered style is drawn as decimal numbers.
    const FontEntry* f = font(marker.font);
    if (!f || marker.index <= 0) return;
    std::string number = std::to_string(marker.index) + ".";
    int width = text_width(number.c_str(), marker.font);
    // The number's baseline sits where a bullet's bottom would.
    const int descent = int(std::lround(f->metrics.descent)), height = int(std::lround(f->metrics.height()));
    const double top = bottomOf(marker.pos) + descent - height;
    if (top < INT_MIN || top > INT_MAX || double(marker.pos.x) - width < INT_MIN) return;
    litehtml::position pos(marker.pos.x - width, int(top), width, height);
    draw_text(hdc, number.c_str(), marker.font, marker.color, pos);
}

void HtmlDocumentContainer::load_image(const char* src, const char* baseurl, bool) {
    std::string url = absoluteUrl(src, baseurl);
    // Only web addresses are fetched: a page cannot reach files or other schemes.
    if (url.empty() || !webaddress::isWeb(url) || images_.count(url)) return;
    images_[url] = nullptr;
    if (imageWanted) imageWanted(url);
}

void HtmlDocumentContainer::get_image_size(const char* src, const char* baseurl, litehtml::size& sz) {
    auto img = image(absoluteUrl(src, baseurl));
    sz.width = img ? int(std::lround(img->size().width)) : 0;
    sz.height = img ? int(std::lround(img->size().height)) : 0;
}

void HtmlDocumentContainer::draw_background(litehtml::uint_ptr, const litehtml::background_paint& bg) {
    Rect clip = toRect(bg.clip_box);
    Color color = toColor(bg.color);
    std::shared_ptr<Image> img = bg.image.empty() ? nullptr : image(absoluteUrl(bg.image.c_str(), bg.baseurl.c_str()));
    clipped([&](Painter& painter) {
        painter.save();
        painter.clipRect(clip, bg.border_radius.top_left_x);
        if (color.alpha > 0) painter.fillRect(clip, color);
        if (img && bg.image_size.width > 0 && bg.image_size.height > 0)
            drawBackgroundPicture(painter, *img, bg, clip);
        painter.restore();
    });
}

// Only the part of the box on the screen is covered, and a repeated picture
// is one pattern over it: a tile of one pixel repeated over a box a million
// points tall costs what the screen's pixels cost, not a picture a tile.
void HtmlDocumentContainer::drawBackgroundPicture(Painter& painter, const Image& img,
                                                  const litehtml::background_paint& bg, Rect box) {
    const Rect tile(bg.position_x, bg.position_y, bg.image_size.width, bg.image_size.height);
    const bool repeatX =
        bg.repeat == litehtml::background_repeat_repeat || bg.repeat == litehtml::background_repeat_repeat_x;
    const bool repeatY =
        bg.repeat == litehtml::background_repeat_repeat || bg.repeat == litehtml::background_repeat_repeat_y;
    // The box, the visible area and, along a direction the picture is not
    // repeated in, the tile's own band.
    double minX = std::max(box.minX(), visible_.minX()), maxX = std::min(box.maxX(), visible_.maxX());
    double minY = std::max(box.minY(), visible_.minY()), maxY = std::min(box.maxY(), visible_.maxY());
    if (!repeatX) minX = std::max(minX, tile.minX()), maxX = std::min(maxX, tile.maxX());
    if (!repeatY) minY = std::max(minY, tile.minY()), maxY = std::min(maxY, tile.maxY());
    if (minX >= maxX || minY >= maxY) return;
    if (!repeatX && !repeatY) {
        painter.drawImage(img, tile);
        return;
    }
    painter.drawImageTiled(img, Rect(minX, minY, maxX - minX, maxY - minY), tile);
}

void HtmlDocumentContainer::draw_borders(litehtml::uint_ptr, const litehtml::borders& borders,
                                         const litehtml::position& draw_pos, bool) {
    Rect box = toRect(draw_pos);
    auto visible = [](const litehtml::border& b) {
        return b.width > 0 && b.style != litehtml::border_style_none && b.style != litehtml::border_style_hidden;
    };
    clipped([&](Painter& painter) {
        if (visible(borders.top))
            painter.fillRect(Rect(box.minX(), box.minY(), box.width(), borders.top.width), toColor(borders.top.color));
        if (visible(borders.bottom))
            painter.fillRect(Rect(box.minX(), box.maxY() - borders.bottom.width, box.width(), borders.bottom.width),
                             toColor(borders.bottom.color));
        if (visible(borders.left))
            painter.fillRect(Rect(box.minX(), box.minY(), borders.left.width, box.height()),
                             toColor(borders.left.color));
        if (visible(borders.right))
            painter.fillRect(Rect(box.maxX() - borders.right.width, box.minY(), borders.right.width, box.height()),
                             toColor(borders.right.color));
    });
}

void HtmlDocumentContainer::set_caption(const char* caption) { caption_ = caption ? caption : ""; }

void HtmlDocumentContainer::set_base_url(const char* base_url) {
    // A <base> element may only point the page at another web address.
    std::string url = absoluteUrl(base_url, nullptr);
    if (webaddress::isWeb(url)) baseUrl_ = url;
}

void HtmlDocumentContainer::link(const std::shared_ptr<litehtml::document>&, const litehtml::element::ptr&) {}

void HtmlDocumentContainer::on_anchor_click(const char* url, const litehtml::element::ptr&) {
    std::string target = absoluteUrl(url, nullptr);
    if (!target.empty() && linkActivated) linkActivated(target);
}

void HtmlDocumentContainer::set_cursor(const char*) {}

void HtmlDocumentContainer::transform_text(litehtml::tstring& text, litehtml::text_transform tt) {
    if (text.empty()) return;
    switch (tt) {
        case litehtml::text_transform_uppercase: text = changeCase(text, true); break;
        case litehtml::text_transform_lowercase: text = changeCase(text, false); break;
        case litehtml::text_transform_capitalize: {
            const char* second = g_utf8_next_char(text.c_str());
            std::size_t firstLength = std::size_t(second - text.c_str());
            text = changeCase(text.substr(0, firstLength), true) + text.substr(firstLength);
            break;
        }
        case litehtml::text_transform_none: break;
    }
}

// Stylesheets outside the page are not fetched: the page is drawn from its
// own text and <style> elements.
void HtmlDocumentContainer::import_css(litehtml::tstring&, const litehtml::tstring&, litehtml::tstring&) {}

void HtmlDocumentContainer::set_clip(const litehtml::position& pos, const litehtml::border_radiuses&, bool valid_x,
                                     bool valid_y) {
    Rect clip = toRect(pos);
    const double far = 1e7;
    if (!valid_x) clip = Rect(-far, clip.minY(), 2 * far, clip.height());
    if (!valid_y) clip = Rect(clip.minX(), -far, clip.width(), 2 * far);
    clips_.push_back(clip);
}

void HtmlDocumentContainer::del_clip() {
    if (!clips_.empty()) clips_.pop_back();
}

void HtmlDocumentContainer::get_client_rect(litehtml::position& client) const {
    client = litehtml::position(0, 0, int(viewport_.width), int(viewport_.height));
}

std::shared_ptr<litehtml::element> HtmlDocumentContainer::create_element(const char*, const litehtml::string_map&,
                                                                         const std::shared_ptr<litehtml::document>&) {
    return nullptr;
}

void HtmlDocumentContainer::get_media_features(litehtml::media_features& media) const {
    media.type = litehtml::media_type_screen;
    media.width = media.device_width = int(viewport_.width);
    media.height = media.device_height = int(viewport_.height);
    media.color = 8;
    media.monochrome = 0;
    media.color_index = 256;
    media.resolution = 96;
}

void HtmlDocumentContainer::get_language(litehtml::tstring& language, litehtml::tstring& culture) const {
    language = "en";
    culture = "";
}

}  // namespace platform
