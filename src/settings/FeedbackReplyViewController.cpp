/*
 * Shows a sent feedback and its reply as two stacked cards, with the reply card placed 20 points
 * below the ask card. goToFeedbackReply fills the four public strings before pushing, and loadView
 * reads them when it builds the cards. makeCard builds each card from a name, a time and a text,
 * and sizes the card to the text.
 */
#include "settings/FeedbackReplyViewController.h"

#include <cmath>
#include <cstdlib>

#include "common/AnalyticsUtils.h"
#include "common/TimeUtils.h"
#include "kit/ShellColors.h"
#include "platform/foundation/Localization.h"
#include "platform/ui/DevicePixels.h"
#include "platform/ui/Painter.h"
#include "settings/SettingsServices.h"
#include "kit/VLController.h"

using platform::Color;
using platform::Rect;

namespace {

std::string localized(const std::string& key) { return platform::Localization::shared().string(key); }

}  // namespace

void FeedbackReplyViewController::goToFeedbackReply(const std::string& ask, const std::string& askTime,
                                                    const std::string& reply, const std::string& replyTime) {
    auto page = std::make_shared<FeedbackReplyViewController>();
    page->ask = ask;
    page->askTime = askTime;
    page->reply = reply;
    page->replyTime = replyTime;
    VLController::sharedInstance().pushViewController(page);
}

// Parses the text with strtod. Text with no leading number, such as "abc", and infinities or NaN
// give an empty string. A number followed by other characters, such as "1400000000x", still uses
// its leading number.
std::string FeedbackReplyViewController::timeText(const std::string& secondsText) {
    const char* start = secondsText.c_str();
    char* end = nullptr;
    double seconds = std::strtod(start, &end);
    if (end == start || !std::isfinite(seconds)) return "";
    return TimeUtils::changeTimeStampToAutoStyle1Time(seconds);
}

FeedbackReplyViewController::Card FeedbackReplyViewController::makeCard(double y, const std::string& name,
                                                                        const std::string& time,
                                                                        const std::string& text,
                                                                        Color background) const {
    Card card;
    double nameWidth = platform::measureText(name, timeFont_).width;
    card.name = std::make_shared<platform::Label>(Rect(10, 10, nameWidth, 12), name);
    card.name->setFont(timeFont_);
    card.name->setTextColor(rgb(51, 180, 241));
    // The time label starts 4 points after the name and is 4 points narrower, so both end at x
    // 250. A name 40 points wide puts the time at x 54 with width 196.
    card.time = std::make_shared<platform::Label>(Rect(10 + nameWidth + 4, 10, 240 - nameWidth - 4, 12), time);
    card.time->setFont(timeFont_);
    card.time->setTextColor(Color::gray(0.5));
    // An empty text gets no height. Otherwise its height, wrapped at 240 points, is rounded up to
    // whole device pixels so the last line is not cut.
    double textHeight = text.empty() ? 0 : platform::ceilToDevicePixels(platform::measureText(text, textFont_, 240).height);
    card.text = std::make_shared<platform::Label>(Rect(10, 27, 240, textHeight), text);
    card.text->setFont(textFont_);
    card.text->setTextColor(Color::black());
    card.text->setNumberOfLines(0);
    // The card is the 12-point time row plus 25 points plus the text, but never less than 57. An
    // empty text gives 37 and so 57, and a 40-point text gives 77.
    double height = std::max(card.time->frame().height() + 25 + textHeight, kMinimumCardHeight);
    card.view = std::make_shared<platform::View>(Rect(kCardX, y, kCardWidth, height));
    card.view->setBackgroundColor(background);
    card.view->setBorderWidth(0.5);
    card.view->setBorderColor(rgb(207, 207, 207));
    card.view->setCornerRadius(8);
    for (auto& label : {card.name, card.time, card.text}) {
        label->setBackgroundColor(Color::clear());
        card.view->addSubview(label);
    }
    return card;
}

void FeedbackReplyViewController::loadView() {
    BaseViewController::loadView();
    setTVTitle(localized("title_suggestion_reply"));
    view()->setBackgroundColor(Color::white());
    auto user = SettingsServices::shared().currentUser();
    // Without a signed-in user, or with an empty user name, the ask card is labelled with the
    // localized word for the user.
    std::string me = user && !user->userName.empty() ? user->userName : localized("label_me");
    auto askCard = makeCard(84, me, timeText(askTime), ask, rgb(241, 241, 241));
    // An ask card at y 84 with the minimum height of 57 ends at 141, so the reply card starts at
    // 161.
    auto replyCard = makeCard(askCard.view->frame().maxY() + 20, localized("label_vel_mora"), timeText(replyTime),
                              reply, Color::white());
    askView_ = askCard.view;
    askNameLabel_ = askCard.name;
    askTimeLabel_ = askCard.time;
    askLabel_ = askCard.text;
    replyView_ = replyCard.view;
    replyNameLabel_ = replyCard.name;
    replyTimeLabel_ = replyCard.time;
    replyLabel_ = replyCard.text;
    view()->addSubview(askView_);
    view()->addSubview(replyView_);
    bringNavBarToFront();
}

void FeedbackReplyViewController::viewWillAppear(bool animated) {
    BaseViewController::viewWillAppear(animated);
    AnalyticsUtils::beginPage(kPageName);
}

void FeedbackReplyViewController::viewWillDisappear(bool animated) {
    BaseViewController::viewWillDisappear(animated);
    AnalyticsUtils::endPage(kPageName);
}
