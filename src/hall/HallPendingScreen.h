#pragma once

#include <memory>
#include <string>

#include "shell/PlaceholderViewController.h"

// Stands in for a screen of an area not built yet (the user page, the login
// screen, the task screens): its bar names the screen that was asked for and
// its body the item it was asked for, so the way there can be followed.
class HallPendingScreen : public PlaceholderViewController {
public:
    HallPendingScreen(std::string screenName, std::string subject);
    static std::shared_ptr<HallPendingScreen> create(std::string screenName, std::string subject);

    const std::string& screenName() const { return screenName_; }
    const std::string& subject() const { return subject_; }

    void loadView() override;

protected:
    std::string noteText() const override;

private:
    std::string screenName_;
    std::string subject_;
};
