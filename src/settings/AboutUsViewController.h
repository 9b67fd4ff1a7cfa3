#pragma once

#include <memory>
#include <string>

#include "platform/ui/AlertView.h"
#include "settings/ContactView.h"
#include "share/SocialShareService.h"
#include "kit/BaseViewController.h"

// The about screen: logo and version, two buttons that follow the maker's
// microblog accounts through the sharing service, three contact rows and a
// button that opens the maker's web site outside the application.
class AboutUsViewController : public BaseViewController {
public:
    static constexpr const char* kPageName = "AboutUsPage";
    static constexpr int kTencentButtonTag = 7911;
    static constexpr int kSinaButtonTag = 7912;
    static constexpr int kVisitButtonTag = 7913;
    static constexpr int kVersionLabelTag = 7914;

    // Pushes a new about screen through the navigation singleton.
    static void goToAboutUs();

    // The sharing service to follow with; nullptr (default) takes the platform one.
    void setShareService(std::shared_ptr<SocialShareService> service) { service_ = std::move(service); }

    void loadView() override;
    void viewWillAppear(bool animated) override;
    void viewWillDisappear(bool animated) override;

    void addLogoView();
    void addContactView();
    void tencentBtnClick();
    void sinaBtnClick();
    void followUs();
    void visitUs();

    int followType() const { return followType_; }
    const std::string& weiboName() const { return weiboName_; }
    int filedType() const { return filedType_; }
    const std::shared_ptr<platform::View>& contactBlock() const { return contactBlock_; }
    const std::vector<std::shared_ptr<ContactView>>& contactRows() const { return contactRows_; }
    // The alert of the last follow result (tests).
    const std::shared_ptr<platform::AlertView>& lastAlert() const { return lastAlert_; }

    // The message a follow result shows; empty for none.
    static std::string followMessage(int state, const std::optional<platform::Error>& error);

private:
    void showMessage(const std::string& message);

    std::shared_ptr<SocialShareService> service_;
    int followType_ = 0;
    std::string weiboName_;
    int filedType_ = 0;
    std::shared_ptr<platform::View> contactBlock_;
    std::vector<std::shared_ptr<ContactView>> contactRows_;
    std::shared_ptr<platform::AlertView> lastAlert_;
};
