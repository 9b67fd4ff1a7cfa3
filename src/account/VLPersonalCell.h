#pragma once

#include <memory>
#include <string>

#include "platform/ui/ImageView.h"
#include "platform/ui/Label.h"
#include "platform/ui/TableViewCell.h"

// The row of the personal page and of another user's page: icon, title, a
// small red dot, a count and an arrow, with a separator along the bottom.
class VLPersonalCell : public platform::TableViewCell {
public:
    static constexpr const char* kIdentifier = "personal_cell";
    static constexpr double kHeight = 50;

    explicit VLPersonalCell(platform::ConstructionKey);

    void setIcon(std::shared_ptr<platform::Image> image);
    void setTitle(const std::string& title);
    void setNumberText(const std::string& text);
    void setNumberHidden(bool hidden);
    void setSeparatorHidder(bool hidden);
    void setTipsHidden(bool hidden);

    const std::shared_ptr<platform::ImageView>& icon() const { return icon_; }
    const std::shared_ptr<platform::Label>& title() const { return title_; }
    const std::shared_ptr<platform::View>& tips() const { return tips_; }
    const std::shared_ptr<platform::Label>& number() const { return number_; }
    const std::shared_ptr<platform::View>& separator() const { return separator_; }

private:
    void didConstruct() override;

    std::shared_ptr<platform::ImageView> icon_;
    std::shared_ptr<platform::Label> title_;
    std::shared_ptr<platform::View> tips_;
    std::shared_ptr<platform::Label> number_;
    std::shared_ptr<platform::View> separator_;
};
