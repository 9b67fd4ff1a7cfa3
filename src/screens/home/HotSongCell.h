#pragma once

#include <memory>
#include <string>

#include "platform/ui/TableViewCell.h"

namespace platform {
class ImageView;
}

// One of the artist's hot songs on the song screen: cover, name and singer
// over a hairline. Rows are kHeight points high.
class HotSongCell : public platform::TableViewCell {
public:
    static constexpr const char* kReuseIdentifier = "hot song cell";
    static constexpr double kHeight = 72;

    explicit HotSongCell(const std::string& reuseIdentifier = kReuseIdentifier);

    const std::shared_ptr<platform::ImageView>& songCover() const { return songCover_; }
    const std::shared_ptr<platform::Label>& songName() const { return songName_; }
    const std::shared_ptr<platform::Label>& songSinger() const { return songSinger_; }
    const std::shared_ptr<platform::View>& line() const { return line_; }

private:
    std::shared_ptr<platform::ImageView> songCover_;
    std::shared_ptr<platform::Label> songName_, songSinger_;
    std::shared_ptr<platform::View> line_;
};
