/*
 * Shows a placeholder screen. Its bar carries the requested screen's name, and its body is a
 * centred, wrapping label holding the subject text given at construction.
 */
#include "screens/home/PendingScreenViewController.h"

#include "platform/foundation/Device.h"
#include "player/Track.h"

std::shared_ptr<PendingScreenViewController> PendingScreenViewController::create(std::string screenName,
                                                                                  std::string subject) {
    return std::make_shared<PendingScreenViewController>(std::move(screenName), std::move(subject));
}

std::string PendingScreenViewController::describe(const Track& track) {
    // Missing fields become empty strings: a track with title "A", no artist and md5sum "x" gives
    // "A —  (x)".
    return track.title().value_or("") + " — " + track.artist().value_or("") + " (" + track.md5sum().value_or("") +
           ")";
}

PendingScreenViewController::PendingScreenViewController(std::string screenName, std::string subject)
    : screenName_(std::move(screenName)), subject_(std::move(subject)) {
    setTitle(screenName_);
}

void PendingScreenViewController::loadView() {
    BaseViewController::loadView();
    setTVTitle(screenName_);
    const double width = platform::Device::screenWidth();
    // The label starts 40 points below the navigation bar and is inset 20 points on each side.
    subjectLabel_ = std::make_shared<platform::Label>(platform::Rect(20, kNavBarHeight + 40, width - 40, 120));
    subjectLabel_->setTextAlignment(platform::TextAlignment::Center);
    // Zero lines lets a long subject wrap over as many lines as the 120-point height holds.
    subjectLabel_->setNumberOfLines(0);
    subjectLabel_->setFont(platform::Font::system(15));
    subjectLabel_->setTextColor(platform::Color::gray(0.45));
    subjectLabel_->setText(subject_);
    view()->addSubview(subjectLabel_);
    // The bar is raised again after the label is added, so it stays above the label.
    bringNavBarToFront();
}
