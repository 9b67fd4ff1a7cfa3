#include "platform/ui/HtmlPage.h"

#include <cctype>
#include <cmath>
#include <mutex>

#include "platform/ui/HtmlMasterStyle.h"
#include "platform/ui/Painter.h"

namespace platform {

namespace {

// The master stylesheet, parsed once and only read afterwards.
litehtml::context& masterContext() {
    static litehtml::context context;
    static std::once_flag loaded;
    std::call_once(loaded, [] { context.load_master_stylesheet(htmlMasterStyle()); });
    return context;
}

void collectText(const litehtml::element::ptr& element, std::string& out) {
    if (!element) return;
    // Spaces where a line wraps are skipped in drawing but still part of the text.
    if (element->is_white_space() && element->get_children_count() == 0) {
        out += ' ';
        return;
    }
    if (!element->is_visible()) return;
    std::size_t children = element->get_children_count();
    if (children == 0) {
        std::string text;
        element->get_text(text);
        out += text;
        return;
    }
    const bool block = element->get_display() != litehtml::display_inline &&
                       element->get_display() != litehtml::display_inline_block;
    if (block) out += ' ';
    for (std::size_t i = 0; i < children; ++i) collectText(element->get_child(int(i)), out);
    if (block) out += ' ';
}

std::string collapseSpaces(const std::string& text) {
    std::string out;
    bool space = false;
    for (char c : text) {
        if (std::isspace(static_cast<unsigned char>(c))) {
            space = !out.empty();
            continue;
        }
        if (space) out += ' ';
        space = false;
        out += c;
    }
    return out;
}

}  // namespace

HtmlPage::HtmlPage(const std::string& html, const std::string& baseUrl, double textSizeFactor, Callbacks callbacks)
    : container_(baseUrl, textSizeFactor) {
    container_.imageWanted = std::move(callbacks.imageWanted);
    container_.linkActivated = std::move(callbacks.linkActivated);
    document_ = litehtml::document::createFromUTF8(html.c_str(), &container_, &masterContext());
}

double HtmlPage::layout(double width, Size viewport) {
    width_ = width;
    viewport_ = viewport;
    container_.setViewportSize(viewport);
    if (!document_) return height_ = 0;
    document_->media_changed();
    document_->render(int(std::floor(width)));
    height_ = document_->height();
    return height_;
}

void HtmlPage::draw(Painter& painter, Rect visible) {
    if (!document_) return;
    container_.setPainter(&painter);
    litehtml::position clip(int(std::floor(visible.minX())), int(std::floor(visible.minY())),
                            int(std::ceil(visible.width())) + 1, int(std::ceil(visible.height())) + 1);
    document_->draw(0, 0, 0, &clip);
    container_.setPainter(nullptr);
}

void HtmlPage::tap(Point point) {
    if (!document_) return;
    litehtml::position::vector redraw;
    int x = int(std::lround(point.x)), y = int(std::lround(point.y));
    document_->on_lbutton_down(x, y, x, y, redraw);
    document_->on_lbutton_up(x, y, x, y, redraw);
}

std::string HtmlPage::text() const {
    if (!document_) return "";
    std::string raw;
    collectText(document_->root(), raw);
    return collapseSpaces(raw);
}

}  // namespace platform
