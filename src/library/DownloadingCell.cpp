/*
 * Lays out a 52-point row for a download still in progress, where a 44.5-point state button and a
 * percentage label share one square and showState decides which of the two is visible. The button
 * ignores touches so taps reach the row. Title, artist and a bottom separator sit beside it, and
 * the base class's check button is raised above everything.
 */
#include "library/DownloadingCell.h"

#include "services/VelmoDownloadJob.h"
#include "platform/foundation/Device.h"

DownloadingCell::DownloadingCell() : LibraryCheckCell(kReuseIdentifier, 320, kHeight) {
    auto content = contentView();
    content->setBackgroundColor(platform::Color::white());
    download_ = std::make_shared<platform::Button>(platform::Rect(3.75, 3.75, 44.5, 44.5));
    download_->setUserInteractionEnabled(false);  // the row takes the tap
    content->addSubview(download_);
    progress_ = std::make_shared<platform::Label>(platform::Rect(3.75, 3.75, 44.5, 44.5));
    progress_->setBackgroundColor(platform::Color::clear());
    progress_->setTextColor(platform::Color{0, 0.6, 0.2, 1});
    progress_->setTextAlignment(platform::TextAlignment::Center);
    progress_->setFont(platform::Font::system(8));
    progress_->setText("0%");
    content->addSubview(progress_);
    title_ = std::make_shared<platform::Label>(platform::Rect(52, 8, 218, 22));
    title_->setFont(platform::Font::system(18));
    title_->setTextColor(platform::Color::black());
    content->addSubview(title_);
    artist_ = std::make_shared<platform::Label>(platform::Rect(52, 30, 218, 16));
    artist_->setFont(platform::Font::system(12));
    artist_->setTextColor(platform::Color::gray(187 / 255.0));
    content->addSubview(artist_);
    // A scale of 2 or more draws a half-point line at 51.5, otherwise a one-point line at 51, so
    // either one ends at the 52-point bottom.
    bool retina = platform::Device::screenScale() >= 2;
    auto line = std::make_shared<platform::View>(retina ? platform::Rect(0, 51.5, 320, 0.5)
                                                        : platform::Rect(0, 51, 320, 1));
    line->setBackgroundColor(platform::Color::gray(147 / 255.0));
    content->addSubview(line);
    content->bringSubviewToFront(checkButton());
}

void DownloadingCell::showState(const DBDownloadItem& item) {
    // Each icon state shows the button with a normal and a pressed image and hides the percentage
    // label.
    auto icon = [this](const char* normal, const char* pressed) {
        download_->setHidden(false);
        download_->setImage(platform::Image::named(normal, {44.5, 44.5}));
        download_->setImage(platform::Image::named(pressed, {44.5, 44.5}), platform::ControlState::Highlighted);
        progress_->setHidden(true);
    };
    // Waiting shows the wait icons and downloading shows the percentage (0 when the item has no
    // job). Every other state falls through to the pause icons.
    switch (item.state) {
    case DBDownloadItem::kStateWaiting:
        icon("download_wait1@2x", "download_wait2@2x");
        break;
    case DBDownloadItem::kStateDownloading:
        download_->setHidden(true);
        progress_->setHidden(false);
        progress_->setText(std::to_string(item.job ? item.job->progress() : 0) + "%");
        break;
    default:
        icon("download_pause1@2x", "download_pause2@2x");
        break;
    }
}
