/*
 * Builds a history row's fixed layout once, when the cell is made: a cover at the left, three
 * stacked labels beside it, a hidden new-result marker over the cover's corner and a hairline
 * along the bottom. The flag is fixed for the cell's life, so a cell reused under one identifier
 * always keeps the layout it was built with.
 */
#include "library/HistoryViewCell.h"

#include "platform/foundation/Localization.h"

HistoryViewCell::HistoryViewCell(const std::string& reuseIdentifier, int flag)
    : LibraryCheckCell(reuseIdentifier, 320, kHeight), flag_(flag) {
    auto content = contentView();
    content->setBackgroundColor(platform::Color::white());
    cover_ = std::make_shared<platform::ImageView>(platform::Rect(10, 8, 54, 54));
    content->addSubview(cover_);
    resultIcon_ = std::make_shared<platform::ImageView>(platform::Rect(10, 8, 20, 20));
    resultIcon_->setImage(platform::Image::named("history_newresult@2x", {20, 20}));
    resultIcon_->setHidden(true);
    content->addSubview(resultIcon_);
    title_ = std::make_shared<platform::Label>(platform::Rect(76, 10, 230, 20));
    title_->setFont(platform::Font::system(15));
    title_->setTextColor(platform::Color::black());
    content->addSubview(title_);
    artist_ = std::make_shared<platform::Label>(platform::Rect(76, 31, 230, 16));
    artist_->setFont(platform::Font::system(12));
    artist_->setTextColor(platform::Color::gray(0.5));
    content->addSubview(artist_);
    time_ = std::make_shared<platform::Label>(platform::Rect(76, 49, 230, 14));
    time_->setFont(platform::Font::system(11));
    time_->setTextColor(platform::Color::gray(0.6));
    content->addSubview(time_);
    // Any flag other than 0 keeps the result layout. The no-result kind gets its red title and
    // default cover here, once, because cellForRow returns such cells after setting only the tick
    // and the time.
    if (flag == 0) {
        resultIcon_->setHidden(true);
        artist_->setHidden(true);
        title_->setTextColor(platform::Color{0.9, 0.2, 0.2, 1});
        title_->setText(platform::Localization::shared().string("label_noresult_recording"));
        cover_->setImage(platform::Image::named("history_noresult_default@2x.jpg", {54, 54}));
    }
    // The hairline fills the row's last half point: it starts at 70 - 0.5 = 69.5.
    auto line = std::make_shared<platform::View>(platform::Rect(0, kHeight - 0.5, 320, 0.5));
    line->setBackgroundColor(platform::Color::gray(0.85));
    content->addSubview(line);
    // The check button is raised after every view above has been added, so none of them can lie
    // over it and take its taps.
    content->bringSubviewToFront(checkButton());
}
