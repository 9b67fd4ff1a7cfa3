#pragma once

#include <memory>
#include <string>

#include "platform/ui/Button.h"
#include "platform/ui/ImageView.h"
#include "platform/ui/Label.h"
#include "platform/ui/TableViewCell.h"

struct VLRank;

// An entry's movement since the chart's last edition: a dash when steady,
// "NEW" for a new entry, else an arrow with the number of places.
class RankTendencyView : public platform::View {
public:
    RankTendencyView();
    void setTendency(int tendency);
    const std::shared_ptr<platform::ImageView>& icon() const { return icon_; }
    const std::shared_ptr<platform::Label>& label() const { return label_; }

private:
    std::shared_ptr<platform::ImageView> icon_;
    std::shared_ptr<platform::Label> label_;
};

// What both chart rows share: the white background (grey while selected),
// the rank number, the tendency and the bottom line.
class VLRankCellBase : public platform::TableViewCell {
public:
    static constexpr double kHeight = 60;

    explicit VLRankCellBase(const std::string& reuseIdentifier);
    void setSelected(bool selected, bool animated = false) override;
    // "%02d" of the row number plus one.
    void setRank(int row);
    void setTendency(int tendency) { tendencyView_->setTendency(tendency); }

    const std::shared_ptr<platform::Label>& rankLabel() const { return rankLabel_; }
    const std::shared_ptr<RankTendencyView>& tendencyView() const { return tendencyView_; }

private:
    std::shared_ptr<platform::Label> rankLabel_;
    std::shared_ptr<RankTendencyView> tendencyView_;
};

// A song of a chart: title, artist and a "more" button tagged with the row.
class VLRankMusicCell : public VLRankCellBase {
public:
    static constexpr const char* kReuseIdentifier = "VLRankMusicCell";
    VLRankMusicCell();
    void setRankEntry(const VLRank& rank, int row);

    const std::shared_ptr<platform::Label>& titleLabel() const { return titleLabel_; }
    const std::shared_ptr<platform::Label>& artistLabel() const { return artistLabel_; }
    const std::shared_ptr<platform::Button>& moreButton() const { return moreButton_; }

private:
    std::shared_ptr<platform::Label> titleLabel_;
    std::shared_ptr<platform::Label> artistLabel_;
    std::shared_ptr<platform::Button> moreButton_;
};

// An artist of a chart: photo and name.
class VLRankArtistCell : public VLRankCellBase {
public:
    static constexpr const char* kReuseIdentifier = "VLRankArtistCell";
    static constexpr const char* kPlaceholderPhoto = "rank_artist_default@2x";
    VLRankArtistCell();
    void setRankEntry(const VLRank& rank, int row);

    const std::shared_ptr<platform::ImageView>& artistImageView() const { return artistImageView_; }
    const std::shared_ptr<platform::Label>& artistLabel() const { return artistLabel_; }

private:
    std::shared_ptr<platform::ImageView> artistImageView_;
    std::shared_ptr<platform::Label> artistLabel_;
};
