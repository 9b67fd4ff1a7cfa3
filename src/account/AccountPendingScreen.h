#pragma once

#include <memory>
#include <string>

#include "shell/PlaceholderViewController.h"

// Stands in for a screen of another area that is not there yet: its bar
// names the screen that was asked for and its body the item, so the way
// there can be followed.
class AccountPendingScreen : public PlaceholderViewController {
public:
    AccountPendingScreen(std::string screenName, std::string subject);
    static std::shared_ptr<AccountPendingScreen> create(std::string screenName, std::string subject);

    const std::string& screenName() const { return screenName_; }
    const std::string& subject() const { return subject_; }

    void loadView() override;

protected:
    std::string noteText() const override { return screenName_ + "\n" + subject_; }

private:
    std::string screenName_;
    std::string subject_;
};
