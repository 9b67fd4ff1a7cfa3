#pragma once

#include <memory>

#include "account/WrapContentButton.h"
#include "platform/ui/ImageView.h"
#include "platform/ui/Label.h"
#include "platform/ui/TableViewCell.h"

// One row of the follow lists: the listed user's photo and nickname and the
// button that shows and changes the signed-in user's relation to that user.
class FansTableCell : public platform::TableViewCell {
public:
    static constexpr const char* kIdentifier = "fans_cell";
    static constexpr double kHeight = 61;

    explicit FansTableCell(platform::ConstructionKey);

    // The button's icon, title and background for a relation code 0..3;
    // other codes leave it as it is.
    void showRelation(int code);

    const std::shared_ptr<platform::ImageView>& photo() const { return photo_; }
    const std::shared_ptr<platform::Label>& nickName() const { return nickName_; }
    const std::shared_ptr<WrapContentButton>& focusBtn() const { return focusBtn_; }

private:
    void didConstruct() override;

    std::shared_ptr<platform::ImageView> photo_;
    std::shared_ptr<platform::Label> nickName_;
    std::shared_ptr<WrapContentButton> focusBtn_;
};
