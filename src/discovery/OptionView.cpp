/*
 * Builds the per-song option sheet: addButtons lays out three white 320-point buttons with gray
 * separators, and then one fill method, chosen by flag, adds their contents. addButtons must run
 * first, because both fill methods add subviews to the button members it sets and give those
 * buttons accessibility labels. Flag 0 gives icon rows with left-aligned localized text; any other
 * flag gives centered labels and a rounded badge.
 */
#include "discovery/OptionView.h"

#include "discovery/DiscoveryRequests.h"
#include "platform/ui/ImageView.h"
#include "platform/ui/Label.h"
#include "kit/ShellColors.h"

using platform::Rect;

namespace {

// Every text on the sheet uses this look: 16-point system font, black text and a clear background,
// so the button's own look shows through.
std::shared_ptr<platform::Label> label(Rect frame, const std::string& text, platform::TextAlignment alignment) {
    auto l = std::make_shared<platform::Label>(frame, text);
    l->setFont(platform::Font::system(16));
    l->setTextColor(platform::Color::black());
    l->setBackgroundColor(platform::Color::clear());
    l->setTextAlignment(alignment);
    return l;
}

}  // namespace

OptionView::OptionView(platform::ConstructionKey, Rect frame, int flag) : View(frame), flag_(flag) {}

void OptionView::didConstruct() {
    addButtons();
    if (flag_ == 0)
        addSubViewsOfChinese();
    else
        addSubViewsOfForeign();
}

void OptionView::addButtons() {
    setBackgroundColor(rgb(234, 234, 234));
    // Makes a white button that shows the named image, scaled to its frame, while highlighted. The
    // button is added here and returned so the caller can keep it.
    auto make = [this](Rect frame) {
        auto button = platform::construct<platform::Button>(frame);
        button->setBackgroundColor(platform::Color::white());
        button->setBackgroundImage(platform::Image::named("single_activity@2x", frame.size),
                                   platform::ControlState::Highlighted);
        addSubview(button);
        return button;
    };
    firstBtn_ = make(Rect(0, 0, 320, 44));
    secondBtn_ = make(Rect(0, 44.5, 320, 44));
    thirdBtn_ = make(Rect(0, 94, 320, 44));
    for (double y : {44.0, 88.0, 93.0}) {
        auto line = std::make_shared<platform::View>(Rect(0, y, 320, 0.5));
        line->setBackgroundColor(rgb(191, 191, 191));
        addSubview(line);
    }
}

void OptionView::addSubViewsOfChinese() {
    struct Row { const std::shared_ptr<platform::Button>& button; const char* icon; const char* key; };
    for (const Row& row : {Row{firstBtn_, "personal_local_share@2x", "btn_share_friend"},
                           Row{secondBtn_, "personal_local_mv@2x", "btn_go_yinyuetai"},
                           Row{thirdBtn_, "common_download@2x", "btn_download"}}) {
        auto icon = std::make_shared<platform::ImageView>(Rect(24, 9, 26, 26));
        icon->setImage(platform::Image::named(row.icon, {26, 26}));
        row.button->addSubview(icon);
        auto text = label(Rect(75, 0, 200, 44), discovery::text(row.key), platform::TextAlignment::Left);
        row.button->addSubview(text);
        // The accessibility label repeats the localized text shown on the row.
        row.button->setAccessibilityLabel(text->text());
    }
}

void OptionView::addSubViewsOfForeign() {
    auto share = label(Rect(0, 0, 320, 44), discovery::text("btn_share_friend"), platform::TextAlignment::Center);
    firstBtn_->addSubview(share);
    firstBtn_->setAccessibilityLabel(share->text());
    secondBtn_->addSubview(label(Rect(0, 0, 320, 44), "Youtube", platform::TextAlignment::Center));
    secondBtn_->setAccessibilityLabel("Youtube");
    auto badge = std::make_shared<platform::ImageView>(Rect(112, 5, 96, 34));
    badge->setCornerRadius(5);
    badge->setClipsToBounds(true);
    badge->setImage(platform::Image::named("single_itunes", {96, 34}));
    thirdBtn_->addSubview(badge);
    // The badge is only an image, so the third button gets its accessibility label set explicitly.
    thirdBtn_->setAccessibilityLabel("store");
}
