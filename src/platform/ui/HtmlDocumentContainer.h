#pragma once

#include <litehtml/litehtml.h>

#include <functional>
#include <map>
#include <memory>
#include <string>
#include <unordered_map>
#include <vector>

#include "platform/ui/Geometry.h"
#include "platform/ui/TextRun.h"

namespace platform {

class Image;
class Painter;

// What litehtml asks of its host, answered with our own text measuring and
// Painter: fonts are Pango styles (CJK included), boxes, borders and
// backgrounds are filled rectangles, images come from the page's owner.
// Nothing here fetches anything or runs anything: images and link taps are
// handed to the owner through the two callbacks, stylesheets outside the
// page are not loaded. One CSS pixel is one point.
class HtmlDocumentContainer final : public litehtml::document_container {
public:
    // absoluteUrl is already resolved against the page's base address.
    std::function<void(const std::string& absoluteUrl)> imageWanted;
    std::function<void(const std::string& absoluteUrl)> linkActivated;

    explicit HtmlDocumentContainer(std::string baseUrl, double textSizeFactor = 1);

    void setViewportSize(Size size) { viewport_ = size; }
    // Drawing goes to painter until the next call (nullptr between draws).
    void setPainter(Painter* painter) { painter_ = painter; }
    // The part of the page a draw shows, in page coordinates: text running
    // past its right edge is drawn only as far as it shows.
    void setVisibleArea(Rect visible) { visible_ = visible; }
    void setImage(const std::string& absoluteUrl, std::shared_ptr<Image> image);
    const std::string& baseUrl() const { return baseUrl_; }
    const std::string& caption() const { return caption_; }
    std::string absoluteUrl(const char* src, const char* baseurl) const;

    // litehtml::document_container
    litehtml::uint_ptr create_font(const char* faceName, int size, int weight, litehtml::font_style italic,
                                   unsigned int decoration, litehtml::font_metrics* fm) override;
    void delete_font(litehtml::uint_ptr font) override;
    int text_width(const char* text, litehtml::uint_ptr font) override;
    void draw_text(litehtml::uint_ptr hdc, const char* text, litehtml::uint_ptr font, litehtml::web_color color,
                   const litehtml::position& pos) override;
    int pt_to_px(int pt) const override;
    int get_default_font_size() const override;
    const char* get_default_font_name() const override;
    void draw_list_marker(litehtml::uint_ptr hdc, const litehtml::list_marker& marker) override;
    void load_image(const char* src, const char* baseurl, bool redraw_on_ready) override;
    void get_image_size(const char* src, const char* baseurl, litehtml::size& sz) override;
    void draw_background(litehtml::uint_ptr hdc, const litehtml::background_paint& bg) override;
    void draw_borders(litehtml::uint_ptr hdc, const litehtml::borders& borders, const litehtml::position& draw_pos,
                      bool root) override;
    void set_caption(const char* caption) override;
    void set_base_url(const char* base_url) override;
    void link(const std::shared_ptr<litehtml::document>& doc, const litehtml::element::ptr& el) override;
    void on_anchor_click(const char* url, const litehtml::element::ptr& el) override;
    void set_cursor(const char* cursor) override;
    void transform_text(litehtml::tstring& text, litehtml::text_transform tt) override;
    void import_css(litehtml::tstring& text, const litehtml::tstring& url, litehtml::tstring& baseurl) override;
    void set_clip(const litehtml::position& pos, const litehtml::border_radiuses& bdr_radius, bool valid_x,
                  bool valid_y) override;
    void del_clip() override;
    void get_client_rect(litehtml::position& client) const override;
    std::shared_ptr<litehtml::element> create_element(const char* tag_name, const litehtml::string_map& attributes,
                                                      const std::shared_ptr<litehtml::document>& doc) override;
    void get_media_features(litehtml::media_features& media) const override;
    void get_language(litehtml::tstring& language, litehtml::tstring& culture) const override;

private:
    struct FontEntry {
        TextStyle style;
        TextRunMetrics metrics;
        unsigned decoration = 0;
    };

    const FontEntry* font(litehtml::uint_ptr handle) const;
    std::shared_ptr<Image> image(const std::string& absoluteUrl) const;
    // Runs draw with the page's clips applied.
    void clipped(const std::function<void(Painter&)>& draw);
    void drawBackgroundPicture(Painter& painter, const Image& img, const litehtml::background_paint& bg, Rect box);

    std::string baseUrl_;
    double textSizeFactor_;
    Size viewport_;
    Painter* painter_ = nullptr;
    Rect visible_{-1e12, -1e12, 2e12, 2e12};  // everything, until a draw gives its area
    std::string caption_;
    std::vector<std::unique_ptr<FontEntry>> fonts_;  // a handle is index + 1
    std::map<std::string, std::shared_ptr<Image>> images_;  // nullptr while wanted
    std::vector<Rect> clips_;
    std::unordered_map<std::string, int> widths_;  // "<font handle>\n<text>" -> width
};

}  // namespace platform
