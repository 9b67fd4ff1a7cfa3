#pragma once

#include <memory>

#include "platform/ui/View.h"

namespace platform {

class HtmlPage;

// The laid-out page inside the web view's scroll view, as tall as the
// document: draws the part of it that shows and passes taps to it.
class WebDocumentView : public View {
public:
    explicit WebDocumentView(ConstructionKey, Rect frame = {}) : View(frame) {}

    void setPage(std::shared_ptr<HtmlPage> page) { page_ = std::move(page); }
    const std::shared_ptr<HtmlPage>& page() const { return page_; }
    void draw(Painter& painter) const override;

private:
    // Adds the tap recogniser.
    void didConstruct() override;

    std::shared_ptr<HtmlPage> page_;
};

}  // namespace platform
