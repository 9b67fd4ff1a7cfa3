#pragma once

#include <functional>
#include <memory>
#include <string>

#include "platform/ui/Geometry.h"
#include "platform/ui/HtmlBounds.h"
#include "platform/ui/HtmlDocumentContainer.h"

namespace platform {

class Image;
class Painter;

// One parsed HTML page and its layout: litehtml's document over our own
// container. The page's scripts are never run, its forms never submitted,
// and nothing is fetched except images at web addresses, through the owner.
// A page may be made and laid out on one thread and then used on another,
// but never by two threads at once; the master style sheet all pages share
// is only read.
class HtmlPage {
public:
    struct Callbacks {
        std::function<void(const std::string& url)> imageWanted;
        std::function<void(const std::string& url)> linkActivated;
    };

    // html in UTF-8; baseUrl resolves relative addresses ("" for none).
    // The page is bounded by limits first (see boundHtml): deeper or longer
    // pages are cut, and cut() says so.
    HtmlPage(const std::string& html, const std::string& baseUrl, double textSizeFactor, Callbacks callbacks,
             HtmlLimits limits = {});
    HtmlPage(const HtmlPage&) = delete;
    HtmlPage& operator=(const HtmlPage&) = delete;

    // Lays the page out for a width; returns the document's height (points).
    double layout(double width, Size viewport);
    double width() const { return width_; }
    double height() const { return height_; }

    // Draws the part of the page inside visible (page coordinates).
    void draw(Painter& painter, Rect visible);
    // A tap at a point of the page: a link under it is activated.
    void tap(Point point);
    // Replaces the callbacks given at construction (the page may have been
    // made on another thread than the one that will use it).
    void setCallbacks(Callbacks callbacks);
    // An image arrived; call layout() again, since its size may move things.
    void setImage(const std::string& url, std::shared_ptr<Image> image) { container_.setImage(url, std::move(image)); }

    bool cut() const { return cut_; }
    // How deep the parsed tree goes and how many elements (words and
    // spaces included) it holds.
    struct Shape {
        std::size_t depth = 0;
        std::size_t elements = 0;
        std::size_t generated = 0;  // of them, inside a ::before or ::after (the style's content)
    };
    Shape shape() const;
    std::string title() const { return container_.caption(); }
    // The visible text, whitespace collapsed (what the test driver reads).
    std::string text() const;

private:
    std::shared_ptr<litehtml::document> parse(const std::string& html);
    // Runs work on the document; a renderer exception drops the document.
    template <typename Work>
    void guarded(Work work);
    // After each call into litehtml that may apply the page's styles again.
    void stylesApplied();
    // The element itself or its nearest ancestor that is an anchor, if any.
    static litehtml::element::ptr nearestAnchor(litehtml::element::ptr element);

    HtmlDocumentContainer container_;
    std::shared_ptr<litehtml::document> document_;
    double width_ = 0;
    double height_ = 0;
    Size viewport_;
    bool cut_ = false;
};

}  // namespace platform
