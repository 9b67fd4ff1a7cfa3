#pragma once

#include <memory>
#include <string>

#include "platform/ui/Label.h"
#include "platform/ui/TextField.h"
#include "platform/ui/TextView.h"
#include "kit/BaseViewController.h"

// The feedback form: a suggestion (at most 299 characters), an optional way
// to be contacted (at most 29), sent to the web API's feedback service with
// the device's identity. The screen pops itself after the thank-you toast.
class FeedbackViewController : public BaseViewController,
                               public platform::TextViewDelegate,
                               public platform::TextFieldDelegate {
public:
    static constexpr const char* kPageName = "FeedbackPage";
    static constexpr const char* kFeedbackPath = "apptest/v1.php/feedback/entire";
    static constexpr std::size_t kContentLimit = 300;
    static constexpr std::size_t kContactLimit = 30;
    static constexpr int kSubmitButtonTag = 7901;

    // Pushes a new feedback screen through the navigation singleton.
    static void goToFeedback();

    void loadView() override;
    void viewWillAppear(bool animated) override;
    void viewWillDisappear(bool animated) override;

    const std::shared_ptr<platform::TextView>& feedbackContent() const { return feedbackContent_; }
    const std::shared_ptr<platform::TextField>& feedbackContact() const { return feedbackContact_; }
    const std::shared_ptr<platform::Button>& submitButton() const { return submitButton_; }
    const std::shared_ptr<platform::Label>& contentPlaceholder() const { return placeholder_; }

    void commitSuggestMsg();
    // The sum of the text's UTF-16 code units (0 for an empty text).
    static long getXcode(const std::string& text);
    // The address of the feedback request for the given values (empty ones left out).
    static std::string feedbackAddress(const std::string& uuid, const std::string& uid, const std::string& phoneType,
                                       const std::string& version, const std::string& contact);

    // TextViewDelegate
    bool shouldChangeText(platform::TextView&, platform::TextRange range, const std::string& replacement) override;
    void didChange(platform::TextView&) override;
    // TextFieldDelegate
    bool shouldChangeCharacters(platform::TextField&, platform::TextRange range,
                                const std::string& replacement) override;
    bool shouldReturn(platform::TextField&) override;

private:
    void showToast(const std::string& key);

    std::shared_ptr<platform::TextView> feedbackContent_;
    std::shared_ptr<platform::TextField> feedbackContact_;
    std::shared_ptr<platform::Label> placeholder_;
    std::shared_ptr<platform::Button> submitButton_;
};
