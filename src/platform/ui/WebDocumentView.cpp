#include "platform/ui/WebDocumentView.h"

#include "platform/ui/HtmlPage.h"
#include "platform/ui/TapGestureRecognizer.h"

namespace platform {

void WebDocumentView::didConstruct() {
    std::weak_ptr<View> weak = weak_from_this();
    auto tap = std::make_shared<TapGestureRecognizer>([weak](GestureRecognizer& recognizer) {
        auto self = std::static_pointer_cast<WebDocumentView>(weak.lock());
        if (!self || !self->page_) return;
        // The page may be replaced by what the tap opens; keep it alive
        // until the tap is handled.
        auto page = self->page_;
        page->tap(recognizer.locationInView(self.get()));
    });
    tap->setCancelsTouchesInView(false);
    addGestureRecognizer(tap);
}

void WebDocumentView::draw(Painter& painter) const {
    View::draw(painter);
    if (!page_) return;
    // Only the part the scroll view shows is drawn.
    Rect visible = bounds();
    if (auto scroller = superview()) {
        Rect shown = scroller->bounds();
        visible = Rect(shown.minX() - frame().minX(), shown.minY() - frame().minY(), shown.width(), shown.height());
    }
    page_->draw(painter, visible);
}

}  // namespace platform
