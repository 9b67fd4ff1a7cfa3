/*
 * Covers a view with a full-size overlay that centres a dark rounded panel stacking an optional
 * spinner, a bold title and a wrapping detail text. showOn builds it through construct, whose
 * didConstruct step adds the subviews, then attaches it and optionally fades it in. The text
 * setters only ask for a new layout; layoutSubviews sizes the panel to the rows that have content.
 * hide fades the overlay out and removes it from its superview.
 */
#include "platform/ui/Overlay.h"

#include <algorithm>
#include <vector>

#include "platform/ui/ActivityIndicator.h"
#include "platform/ui/Label.h"

namespace platform {

namespace {

// The vertical gap between two consecutive rows of the panel.
constexpr double kSpacing = 4;

}  // namespace

Overlay::Overlay(ConstructionKey, Rect frame, Mode mode)
    : View(frame),
      mode_(mode),
      panel_(std::make_shared<View>()),
      title_(std::make_shared<Label>()),
      detail_(std::make_shared<Label>()) {
    setAutoresizingMask(Autoresizing::FlexibleWidth | Autoresizing::FlexibleHeight);
    // A message only informs: touches reach the screen under it. The
    // progress overlay holds the dimmed screen until it is hidden.
    if (mode == Mode::Progress)
        setBackgroundColor(Color::gray(0, 0.3));
    else
        setUserInteractionEnabled(false);
    panel_->setBackgroundColor(Color::gray(0, 0.8));
    panel_->setCornerRadius(kCornerRadius);
    for (const auto& label : {title_, detail_}) {
        label->setTextColor(Color::white());
        label->setTextAlignment(TextAlignment::Center);
    }
    title_->setFont(Font::boldSystem(16));
    detail_->setFont(Font::system(15));
    // Zero lines lets the detail wrap to as many lines as it needs.
    detail_->setNumberOfLines(0);
}

void Overlay::didConstruct() {
    addSubview(panel_);
    if (mode_ == Mode::Progress) {
        spinner_ = std::make_shared<ActivityIndicator>(ActivityIndicator::Style::WhiteLarge);
        panel_->addSubview(spinner_);
        spinner_->startAnimating();
    }
    panel_->addSubview(title_);
    panel_->addSubview(detail_);
}

std::shared_ptr<Overlay> Overlay::showOn(const std::shared_ptr<View>& view, Mode mode, bool animated) {
    // With no view, the overlay gets an empty frame and is returned without being attached.
    Rect frame = view ? view->bounds() : Rect{};
    auto overlay = construct<Overlay>(frame, mode);
    if (view) view->addSubview(overlay);
    overlay->showing_ = true;
    if (!animated) return overlay;
    // The alpha is set to 0 outside any animation, so the fade starts from invisible.
    performWithoutAnimation([&] { overlay->setAlpha(0); });
    animate(kAnimationDuration, [&] { overlay->setAlpha(1); });
    return overlay;
}

void Overlay::setTitleText(std::string text) {
    title_->setText(std::move(text));
    setNeedsLayout();
}

void Overlay::setDetailText(std::string text) {
    detail_->setText(std::move(text));
    setNeedsLayout();
}

void Overlay::layoutSubviews() {
    View::layoutSubviews();
    const Rect area = bounds();
    // Clamped at zero so a very narrow overlay cannot give the labels a negative width.
    const double widest = std::max(0.0, area.width() - 2 * kMargin - 2 * kPadding);
    // The rows of the panel, top to bottom: the spinner, the title, the detail.
    struct Row {
        View* view;
        Size size;
    };
    std::vector<Row> rows;
    if (spinner_) rows.push_back({spinner_.get(), ActivityIndicator::sizeForStyle(spinner_->style())});
    for (Label* label : {title_.get(), detail_.get()}) {
        // A label with no text gets a zero frame and no row, so it adds neither height nor
        // spacing.
        if (label->text().empty()) {
            label->setFrame({});
            continue;
        }
        Size fits = label->sizeThatFits({widest, 0});
        // A label is never wider than the room inside the margins and padding, even when its
        // fitting size is.
        rows.push_back({label, {std::min(widest, fits.width), fits.height}});
    }
    double contentWidth = 0, contentHeight = 0;
    for (const auto& row : rows) {
        contentWidth = std::max(contentWidth, row.size.width);
        contentHeight += row.size.height;
    }
    // The spacing goes between rows only: a spinner plus a title adds a single 4-point gap.
    if (rows.size() > 1) contentHeight += kSpacing * double(rows.size() - 1);
    const double width = contentWidth + 2 * kPadding, height = contentHeight + 2 * kPadding;
    panel_->setFrame(Rect(area.minX() + (area.width() - width) / 2, area.minY() + (area.height() - height) / 2,
                          width, height));
    // With no spinner and no text there is nothing to show, so the panel is hidden.
    panel_->setHidden(rows.empty());
    double y = kPadding;
    for (const auto& row : rows) {
        // Each row is centred horizontally inside the panel, and rows stack down from the top
        // padding.
        row.view->setFrame(Rect((width - row.size.width) / 2, y, row.size.width, row.size.height));
        y += row.size.height + kSpacing;
    }
}

void Overlay::hide(bool animated, std::function<void()> done) {
    showing_ = false;
    // finish holds a shared pointer to the overlay, so it stays alive until it has been removed,
    // even if the caller drops its own reference.
    auto finish = [self = std::static_pointer_cast<Overlay>(shared_from_this()), done = std::move(done)](bool) {
        // A hiding overlay always goes, however its fade ended.
        if (self->spinner_) self->spinner_->stopAnimating();
        self->removeFromSuperview();
        if (done) done();
    };
    if (!animated) {
        // Without animation, the overlay is made invisible and removed at once.
        performWithoutAnimation([this] { setAlpha(0); });
        finish(true);
        return;
    }
    animate(kAnimationDuration, [this] { setAlpha(0); }, std::move(finish));
}

}  // namespace platform
