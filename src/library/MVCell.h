#pragma once

#include <memory>
#include <string>

#include "platform/ui/ImageView.h"
#include "platform/ui/Label.h"
#include "platform/ui/TableViewCell.h"

// One music video: its thumbnail with a thin black border, the title and the
// artist in grey, a hairline under the texts.
class MVCell : public platform::TableViewCell {
public:
    static constexpr const char* kReuseIdentifier = "mv cell";
    static constexpr double kHeight = 73;

    explicit MVCell(const std::string& reuseIdentifier = kReuseIdentifier);

    const std::shared_ptr<platform::ImageView>& cover() const { return cover_; }
    const std::shared_ptr<platform::Label>& name() const { return name_; }
    const std::shared_ptr<platform::Label>& artist() const { return artist_; }

private:
    std::shared_ptr<platform::ImageView> cover_;
    std::shared_ptr<platform::Label> name_;
    std::shared_ptr<platform::Label> artist_;
};
