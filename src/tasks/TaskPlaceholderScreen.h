#pragma once

#include <memory>
#include <string>

#include "shell/PlaceholderViewController.h"

// Stands for a screen of an area not built yet: its bar names the screen,
// its body the item it was asked for, and it can be left with the back button.
class TaskPlaceholderScreen : public PlaceholderViewController {
public:
    static std::shared_ptr<TaskPlaceholderScreen> create(std::string screenName, std::string subject);

    const std::string& screenName() const { return screenName_; }
    const std::string& subject() const { return subject_; }
    void loadView() override;

protected:
    std::string noteText() const override { return subject_; }

private:
    std::string screenName_;
    std::string subject_;
};
