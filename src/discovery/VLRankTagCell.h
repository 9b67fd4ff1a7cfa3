/*
 * Declares the chart-list row cell. Its constants give the reuse key, the 63 row height and the
 * placeholder icon name used by the .cpp, and the accessors expose the subviews that the private
 * build step creates once.
 */
#pragma once

#include <memory>

#include "platform/ui/ImageView.h"
#include "platform/ui/Label.h"
#include "platform/ui/TableViewCell.h"

// A forward declaration suffices because setRankTag only takes a reference.
struct VLRankTag;

// One row of the chart list: the chart's icon, name and short subtitle, and
// a disclosure arrow.
class VLRankTagCell : public platform::TableViewCell {
public:
    static constexpr const char* kReuseIdentifier = "VLRankTagCell";
    static constexpr double kHeight = 63;
    static constexpr const char* kPlaceholderIcon = "rank_tag_default@2x";

    VLRankTagCell();

    void setRankTag(const VLRankTag& tag);
    void setSelected(bool selected, bool animated = false) override;

    const std::shared_ptr<platform::ImageView>& icon() const { return icon_; }
    const std::shared_ptr<platform::Label>& titleLabel() const { return titleLabel_; }
    const std::shared_ptr<platform::Label>& descLabel() const { return descLabel_; }
    const std::shared_ptr<platform::ImageView>& indicator() const { return indicator_; }

private:
    void build();

    std::shared_ptr<platform::ImageView> icon_;
    std::shared_ptr<platform::Label> titleLabel_;
    std::shared_ptr<platform::Label> descLabel_;
    std::shared_ptr<platform::ImageView> indicator_;
};
