#pragma once

#include <memory>

#include "platform/ui/Button.h"
#include "platform/ui/ImageView.h"
#include "platform/ui/Label.h"
#include "platform/ui/TableViewCell.h"

// The song row of the artist page and the similar-songs list: cover, title,
// artist and a "more" button whose action and tag the owner sets.
class RankViewCell : public platform::TableViewCell {
public:
    static constexpr const char* kPlaceholderCover = "history_noresult_default@2x.jpg";

    explicit RankViewCell(const std::string& reuseIdentifier);

    const std::shared_ptr<platform::ImageView>& songCover() const { return songCover_; }
    const std::shared_ptr<platform::Label>& songName() const { return songName_; }
    const std::shared_ptr<platform::Label>& songSinger() const { return songSinger_; }
    const std::shared_ptr<platform::Button>& more() const { return more_; }

private:
    std::shared_ptr<platform::ImageView> songCover_;
    std::shared_ptr<platform::Label> songName_;
    std::shared_ptr<platform::Label> songSinger_;
    std::shared_ptr<platform::Button> more_;
};
