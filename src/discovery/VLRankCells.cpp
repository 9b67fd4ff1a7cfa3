/*
 * Builds the chart row views: a small tendency badge, a shared base cell with rank number, badge
 * and divider, and the song and artist rows built on that base. Each constructor lays out fixed
 * frames for a 320-wide, 60-high row once. setRankEntry then refills those reused subviews from a
 * VLRank and the row index, overwriting each shown field on every call.
 * RankTendencyView::setTendency reshapes one icon and one label per case, so each branch resets
 * hidden state and frame itself instead of relying on an earlier call.
 */
#include "discovery/VLRankCells.h"

#include <cstdio>
#include <cstdlib>

#include "common/PixwellImageViewLoader.h"
#include "discovery/VLRank.h"
#include "platform/ui/EdgeInsets.h"
#include "kit/ShellColors.h"

using platform::Rect;

// The 45×16 frame matches the badge slot under the rank number in VLRankCellBase; the starting
// icon frame is the steady dash position.
RankTendencyView::RankTendencyView() : View(Rect(0, 0, 45, 16)) {
    setBackgroundColor(platform::Color::clear());
    icon_ = std::make_shared<platform::ImageView>(Rect(19, 6.5, 6, 1));
    addSubview(icon_);
    label_ = std::make_shared<platform::Label>(Rect(23, 0, 22, 14));
    label_->setBackgroundColor(platform::Color::clear());
    addSubview(label_);
}

void RankTendencyView::setTendency(int tendency) {
    // Steady shows only the 6×1 dash; the label is hidden so a number left from a reused cell
    // cannot show.
    if (tendency == 0) {
        icon_->setHidden(false);
        icon_->setFrame(Rect(19, 6.5, 6, 1));
        icon_->setImage(platform::Image::named("rank_steady@2x", {6, 1}));
        label_->setHidden(true);
    } else if (tendency == 202) {
        icon_->setHidden(true);
        label_->setHidden(false);
        label_->setFrame(bounds());
        label_->setText("NEW");
        label_->setFont(platform::Font::system(10));
        label_->setTextColor(rgb(38, 185, 29));
        label_->setTextAlignment(platform::TextAlignment::Center);
    } else {
        // Any other value is a move: positive gives the ascend arrow and red text, negative the
        // descend arrow and blue text, e.g. -3 gives the descend arrow beside "3".
        const bool up = tendency > 0;
        icon_->setHidden(false);
        icon_->setFrame(Rect(14, 3, 8, 8));
        icon_->setImage(platform::Image::named(up ? "rank_ascend@2x" : "rank_descend@2x", {8, 8}));
        label_->setHidden(false);
        // Restores the label's own frame, which the NEW case widened to the full bounds.
        label_->setFrame(Rect(23, 0, 22, 14));
        // Widened to long long before abs so even the most negative int yields a positive number;
        // e.g. -12 shows "12".
        label_->setText(std::to_string(std::abs(static_cast<long long>(tendency))));
        label_->setFont(platform::Font::system(12));
        label_->setTextColor(up ? rgb(255, 0, 0) : rgb(51, 159, 224));
        label_->setTextAlignment(platform::TextAlignment::Left);
    }
}

// Every chart row gets the rank label above the tendency badge in a 45-wide left column and a
// 0.5-high divider at the foot of the 60-high row.
VLRankCellBase::VLRankCellBase(const std::string& reuseIdentifier) : TableViewCell(Style::Default, reuseIdentifier) {
    setSelectionStyle(SelectionStyle::None);
    setBackgroundColor(platform::Color::white());
    auto content = contentView();
    rankLabel_ = std::make_shared<platform::Label>(Rect(0, 10, 45, 24));
    rankLabel_->setBackgroundColor(platform::Color::clear());
    rankLabel_->setTextColor(rgb(255, 0, 0));
    rankLabel_->setFont(platform::Font::system(20));
    rankLabel_->setTextAlignment(platform::TextAlignment::Center);
    content->addSubview(rankLabel_);
    tendencyView_ = std::make_shared<RankTendencyView>();
    tendencyView_->setFrame(Rect(0, 34, 45, 16));
    content->addSubview(tendencyView_);
    auto line = std::make_shared<platform::View>(Rect(0, 59.5, 320, 0.5));
    line->setBackgroundColor(rgb(233, 233, 233));
    content->addSubview(line);
}

// The cell paints its own highlight, grey while selected and white otherwise, because selection
// style is None.
void VLRankCellBase::setSelected(bool selected, bool animated) {
    TableViewCell::setSelected(selected, animated);
    setBackgroundColor(selected ? rgb(233, 233, 233) : platform::Color::white());
}

// Rows are zero-based, so row 0 shows "01" and row 9 shows "10"; larger numbers print in full and
// fit the 16-byte buffer.
void VLRankCellBase::setRank(int row) {
    char text[16];
    std::snprintf(text, sizeof text, "%02d", row + 1);
    rankLabel_->setText(text);
}

VLRankMusicCell::VLRankMusicCell() : VLRankCellBase(kReuseIdentifier) {
    auto content = contentView();
    titleLabel_ = std::make_shared<platform::Label>(Rect(45, 10, 215, 24));
    titleLabel_->setBackgroundColor(platform::Color::clear());
    titleLabel_->setTextColor(platform::Color::black());
    titleLabel_->setFont(platform::Font::system(18));
    content->addSubview(titleLabel_);
    artistLabel_ = std::make_shared<platform::Label>(Rect(45, 34, 215, 16));
    artistLabel_->setBackgroundColor(platform::Color::clear());
    artistLabel_->setTextColor(rgb(164, 164, 164));
    artistLabel_->setFont(platform::Font::system(14));
    content->addSubview(artistLabel_);
    // The 60×60 button covers the row's right end while its 40×40 image is inset by 10 on each
    // side, giving a tap area larger than the icon.
    moreButton_ = platform::construct<platform::Button>(Rect(260, 0, 60, 60));
    moreButton_->setBackgroundColor(platform::Color::clear());
    moreButton_->setImage(platform::Image::named("common_more@2x", {40, 40}));
    moreButton_->setImageEdgeInsets(platform::EdgeInsets{10, 10, 10, 10});
    moreButton_->setAccessibilityLabel("more");
    content->addSubview(moreButton_);
}

// The row index goes into the button's tag so the owner's tap handler can find the entry; a
// missing title or artist becomes empty text.
void VLRankMusicCell::setRankEntry(const VLRank& rank, int row) {
    setRank(row);
    setTendency(rank.tendency);
    titleLabel_->setText(rank.title.value_or(""));
    artistLabel_->setText(rank.artist.value_or(""));
    moreButton_->setTag(row);
}

VLRankArtistCell::VLRankArtistCell() : VLRankCellBase(kReuseIdentifier) {
    auto content = contentView();
    artistImageView_ = std::make_shared<platform::ImageView>(Rect(45, 10, 40, 40));
    artistImageView_->setBorderWidth(0.5);
    artistImageView_->setBorderColor(rgb(215, 215, 215));
    artistImageView_->setImage(platform::Image::named(kPlaceholderPhoto, {40, 40}));
    content->addSubview(artistImageView_);
    artistLabel_ = std::make_shared<platform::Label>(Rect(90, 0, 220, 60));
    artistLabel_->setBackgroundColor(platform::Color::clear());
    artistLabel_->setTextColor(platform::Color::black());
    artistLabel_->setFont(platform::Font::system(18));
    content->addSubview(artistLabel_);
}

// The artist photo address is read from album and handed to the loader together with the
// placeholder image.
void VLRankArtistCell::setRankEntry(const VLRank& rank, int row) {
    setRank(row);
    setTendency(rank.tendency);
    artistLabel_->setText(rank.artist.value_or(""));
    PixwellImageViewLoader::setImageWithURL(artistImageView_, rank.album.value_or(""),
                                            platform::Image::named(kPlaceholderPhoto, {40, 40}));
}
