#pragma once

#include <memory>
#include <string>

#include "shell/BaseViewController.h"

// Stands in for a screen another area has not built yet: its bar names the
// screen and its body names what it was opened for, so a tap can be checked.
class LibraryPendingScreen : public BaseViewController {
public:
    static std::shared_ptr<LibraryPendingScreen> create(std::string screenName, std::string subject);

    const std::string& screenName() const { return screenName_; }
    const std::string& subject() const { return subject_; }

    void loadView() override;

private:
    std::string screenName_;
    std::string subject_;
};
