#pragma once

#include <memory>
#include <string>

#include "platform/ui/Label.h"
#include "kit/BaseViewController.h"

// One piece of feedback the user sent and the service's reply, as two cards.
// The message box opens it for a stored feedback reply; it changes nothing.
class FeedbackReplyViewController : public BaseViewController {
public:
    static constexpr const char* kPageName = "FeedbackReplyPage";
    static constexpr double kCardX = 18;
    static constexpr double kCardWidth = 260;
    static constexpr double kMinimumCardHeight = 57;

    // Pushes a new reply page through the navigation singleton. Times are
    // seconds since 1970 as text.
    static void goToFeedbackReply(const std::string& ask, const std::string& askTime, const std::string& reply,
                                  const std::string& replyTime);

    std::string ask, askTime, reply, replyTime;

    void loadView() override;
    void viewWillAppear(bool animated) override;
    void viewWillDisappear(bool animated) override;

    const std::shared_ptr<platform::View>& askView() const { return askView_; }
    const std::shared_ptr<platform::View>& replyView() const { return replyView_; }
    const std::shared_ptr<platform::Label>& askNameLabel() const { return askNameLabel_; }
    const std::shared_ptr<platform::Label>& askTimeLabel() const { return askTimeLabel_; }
    const std::shared_ptr<platform::Label>& askLabel() const { return askLabel_; }
    const std::shared_ptr<platform::Label>& replyNameLabel() const { return replyNameLabel_; }
    const std::shared_ptr<platform::Label>& replyTimeLabel() const { return replyTimeLabel_; }
    const std::shared_ptr<platform::Label>& replyLabel() const { return replyLabel_; }

    // "HH:mm" today, else the localized date pattern; empty for text that is no number.
    static std::string timeText(const std::string& secondsText);

private:
    struct Card {
        std::shared_ptr<platform::View> view;
        std::shared_ptr<platform::Label> name, time, text;
    };
    Card makeCard(double y, const std::string& name, const std::string& time, const std::string& text,
                  platform::Color background) const;

    std::shared_ptr<platform::View> askView_, replyView_;
    std::shared_ptr<platform::Label> askNameLabel_, askTimeLabel_, askLabel_;
    std::shared_ptr<platform::Label> replyNameLabel_, replyTimeLabel_, replyLabel_;
    platform::Font textFont_ = platform::Font::system(16);
    platform::Font timeFont_ = platform::Font::system(12);
};
