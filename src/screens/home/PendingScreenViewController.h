#pragma once

#include <memory>
#include <string>

#include "platform/ui/Label.h"
#include "shell/BaseViewController.h"

class Track;

// Stands in for a screen of an area that is not built yet: its bar names
// the screen that was asked for and its body the song (or other subject) it
// was asked for, so the way there can be followed and checked already.
class PendingScreenViewController : public BaseViewController {
public:
    static std::shared_ptr<PendingScreenViewController> create(std::string screenName, std::string subject);
    // "title — artist (md5sum)" of a track, for the subject line.
    static std::string describe(const Track& track);

    PendingScreenViewController(std::string screenName, std::string subject);

    const std::string& screenName() const { return screenName_; }
    const std::string& subject() const { return subject_; }
    const std::shared_ptr<platform::Label>& subjectLabel() const { return subjectLabel_; }

    void loadView() override;

private:
    std::string screenName_;
    std::string subject_;
    std::shared_ptr<platform::Label> subjectLabel_;
};
