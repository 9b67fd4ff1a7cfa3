#include "platform/ui/HtmlPage.h"

#include <algorithm>
#include <cctype>
#include <cmath>
#include <mutex>
#include <string_view>
#include <vector>

#include "platform/ui/HtmlBounds.h"
#include "platform/ui/HtmlListNumbers.h"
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

// Walks the tree with a stack of its own: a page's depth is bounded, but
// the walk should not depend on that.
void collectText(const litehtml::element::ptr& root, std::string& out) {
    struct Visit {
        litehtml::element::ptr element;
        bool closing;
    };
    std::vector<Visit> pending{{root, false}};
    while (!pending.empty()) {
        Visit visit = std::move(pending.back());
        pending.pop_back();
        const auto& element = visit.element;
        if (!element) continue;
        if (visit.closing) {
            out += ' ';
            continue;
        }
        // Spaces where a line wraps are skipped in drawing but still part of the text.
        if (element->is_white_space() && element->get_children_count() == 0) {
            out += ' ';
            continue;
        }
        if (!element->is_visible()) continue;
        std::size_t children = element->get_children_count();
        if (children == 0) {
            std::string text;
            element->get_text(text);
            out += text;
            continue;
        }
        const bool block = element->get_display() != litehtml::display_inline &&
                           element->get_display() != litehtml::display_inline_block;
        if (block) {
            out += ' ';
            pending.push_back({element, true});
        }
        for (std::size_t i = children; i-- > 0;) pending.push_back({element->get_child(int(i)), false});
    }
}

struct LayoutCost {
    double total = 0;
    std::size_t elementsWithinBudget = 0;
};

bool isTable(const litehtml::element::ptr& element) {
    const auto display = element->get_display();
    return display == litehtml::display_table || display == litehtml::display_inline_table;
}

LayoutCost layoutCost(const std::shared_ptr<litehtml::document>& document, double budget) {
    LayoutCost cost;
    if (!document) return cost;
    std::vector<std::pair<litehtml::element::ptr, double>> pending{{document->root(), 1.0}};
    std::size_t elements = 0;
    while (!pending.empty()) {
        auto [element, weight] = std::move(pending.back());
        pending.pop_back();
        if (!element) continue;
        if (isTable(element)) weight = std::min(weight * kHtmlTableLayoutFactor, 1e12);
        cost.total += weight;
        ++elements;
        if (cost.total <= budget) cost.elementsWithinBudget = elements;
        for (int i = int(element->get_children_count()); i-- > 0;) pending.emplace_back(element->get_child(i), weight);
    }
    return cost;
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

HtmlPage::HtmlPage(const std::string& html, const std::string& baseUrl, double textSizeFactor, Callbacks callbacks,
                   HtmlLimits limits)
    : container_(baseUrl, textSizeFactor) {
    container_.imageWanted = std::move(callbacks.imageWanted);
    container_.linkActivated = std::move(callbacks.linkActivated);
    // The parser and the renderer recurse once per level of the tree: the
    // page is bounded and made canonical before they see it. A page whose
    // layout would still cost too much (tables inside tables) is bounded
    // again, shorter, until it fits.
    const double budget = double(limits.maxElements) * kHtmlLayoutCostPerElement;
    for (int attempt = 0; attempt < 8; ++attempt) {
        BoundedHtml bounded = boundHtml(html, limits);
        cut_ = cut_ || bounded.cut;
        document_ = parse(bounded.html);
        const LayoutCost cost = layoutCost(document_, budget);
        if (cost.total <= budget) break;
        cut_ = true;
        limits.maxElements = std::min(cost.elementsWithinBudget * 9 / 10, limits.maxElements / 2);
    }
}

void HtmlPage::setCallbacks(Callbacks callbacks) {
    container_.imageWanted = std::move(callbacks.imageWanted);
    container_.linkActivated = std::move(callbacks.linkActivated);
}

std::shared_ptr<litehtml::document> HtmlPage::parse(const std::string& html) {
    try {
        return litehtml::document::createFromUTF8(html.c_str(), &container_, &masterContext());
    } catch (const std::exception&) {
        // The renderer throws on some malformed style sheets; such a page shows nothing.
        return nullptr;
    }
}

template <typename Work>
void HtmlPage::guarded(Work work) {
    if (!document_) return;
    try {
        work();
    } catch (const std::exception&) {
        document_.reset();
        height_ = 0;
    }
}

double HtmlPage::layout(double width, Size viewport) {
    width_ = width;
    viewport_ = viewport;
    container_.setViewportSize(viewport);
    height_ = 0;
    guarded([&] {
        document_->media_changed();
        stylesApplied();
        document_->render(int(std::floor(width)));
        height_ = document_->height();
    });
    return height_;
}

void HtmlPage::draw(Painter& painter, Rect visible) {
    container_.setPainter(&painter);
    container_.setVisibleArea(visible);
    litehtml::position clip(int(std::floor(visible.minX())), int(std::floor(visible.minY())),
                            int(std::ceil(visible.width())) + 1, int(std::ceil(visible.height())) + 1);
    guarded([&] { document_->draw(0, 0, 0, &clip); });
    container_.setPainter(nullptr);
}

void HtmlPage::tap(Point point) {
    int x = int(std::lround(point.x)), y = int(std::lround(point.y));
    guarded([&] {
        // The renderer's own press and release would make :hover and
        // :active match the tapped chain and match every element's style
        // again, which on a long list costs seconds of the main thread for
        // nothing it draws: the tap only looks for the link under it.
        const auto root = document_->root();
        if (!root) return;
        if (const auto anchor = nearestAnchor(root->get_element_by_point(x, y, x, y))) {
            // As the renderer's click does: the nearest anchor takes the
            // click, and one without an address ends it.
            if (const char* href = anchor->get_attr("href")) container_.on_anchor_click(href, anchor);
        }
    });
}

litehtml::element::ptr HtmlPage::nearestAnchor(litehtml::element::ptr element) {
    // The tree's depth is bounded before it is parsed.
    for (; element; element = element->parent()) {
        const char* tag = element->get_tagName();
        if (tag && std::string_view(tag) == "a") return element;
    }
    return nullptr;
}

// Whatever applied the styles (the first layout, a new width or media),
// they may have put a roman style back on a list item numbered past it:
// the rule is applied again before the next draw.
void HtmlPage::stylesApplied() { writeListNumbersOutsideTheirStyleInDecimal(document_); }

std::string HtmlPage::text() const {
    if (!document_) return "";
    std::string raw;
    collectText(document_->root(), raw);
    return collapseSpaces(raw);
}

}  // namespace platform

namespace platform {

HtmlPage::Shape HtmlPage::shape() const {
    Shape shape;
    if (!document_) return shape;
    struct Visit {
        litehtml::element::ptr element;
        std::size_t depth;
        bool generated;
    };
    std::vector<Visit> pending{{document_->root(), 1, false}};
    while (!pending.empty()) {
        auto [element, depth, generated] = std::move(pending.back());
        pending.pop_back();
        if (!element) continue;
        ++shape.elements;
        if (generated) ++shape.generated;
        shape.depth = std::max(shape.depth, depth);
        const std::string_view tag = element->get_tagName();
        const bool pseudo = generated || tag == "::before" || tag == "::after";
        for (int i = 0, n = int(element->get_children_count()); i < n; ++i)
            pending.push_back({element->get_child(i), depth + 1, pseudo});
    }
    return shape;
}

}  // namespace platform
