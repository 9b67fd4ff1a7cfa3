#pragma once

#include <memory>
#include <string>

#include "platform/ui/ImageView.h"
#include "platform/ui/Label.h"
#include "platform/ui/TableViewCell.h"

// One row of the text search's results: the song's title above its artist
// in a smaller grey font, the history icon at the left and a thin line at
// the bottom.
class TextSearchCell : public platform::TableViewCell {
public:
    static constexpr const char* kReuseIdentifier = "resultidentifier";

    explicit TextSearchCell(const std::string& reuseIdentifier = kReuseIdentifier);

    const std::shared_ptr<platform::Label>& title() const { return title_; }
    const std::shared_ptr<platform::Label>& artist() const { return artist_; }
    const std::shared_ptr<platform::ImageView>& icon() const { return icon_; }

private:
    std::shared_ptr<platform::Label> title_;
    std::shared_ptr<platform::Label> artist_;
    std::shared_ptr<platform::ImageView> icon_;
};
