#pragma once

#include <memory>
#include <string>

#include "hall/FeedSourceLabel.h"
#include "platform/foundation/NotificationCenter.h"
#include "platform/ui/Button.h"
#include "platform/ui/ImageView.h"
#include "platform/ui/Label.h"
#include "platform/ui/TableViewCell.h"

// The feed row: a white card with the poster, the repost line, the text, the
// cover with its band of counts, the comment preview and the comment bar.
// Parts are built once; the list object places and fills them per feed.
class HallTableViewCell : public platform::TableViewCell {
public:
    static constexpr const char* kReuseIdentifier = "hall cell indentifier";
    static constexpr double kCardWidth = 300;
    static constexpr double kTextWidth = 284;
    static constexpr double kCoverHeight = 220;
    static constexpr double kPreviewHeight = 110;
    static constexpr double kBarHeight = 32;
    // The blue of the reposted poster's name.
    static platform::Color sourceNameColor() { return {13 / 255.0, 155 / 255.0, 1.0, 1}; }

    explicit HallTableViewCell(std::string reuseIdentifier = kReuseIdentifier);

    // "label_feed_source" filled with the name, the name in blue.
    void setAttributedTransName(const std::string& name);

    // card
    std::shared_ptr<platform::View> borderView;
    // poster
    std::shared_ptr<platform::ImageView> userPhoto;
    std::shared_ptr<platform::Button> photoBtn;
    std::shared_ptr<platform::Label> userName;
    std::shared_ptr<platform::Label> userTime;
    std::shared_ptr<platform::Button> focus;
    std::shared_ptr<platform::Button> deleteBtn;
    // repost line
    std::shared_ptr<platform::View> transView;
    std::shared_ptr<platform::ImageView> transPhoto;
    std::shared_ptr<platform::Button> transPhotoBtn;
    std::shared_ptr<FeedSourceLabel> transName;
    std::shared_ptr<platform::Button> transNameBtn;
    // text
    std::shared_ptr<platform::Label> description;
    // cover
    std::shared_ptr<platform::View> coverView;
    std::shared_ptr<platform::Button> coverBtn;
    std::shared_ptr<platform::ImageView> cover;
    std::shared_ptr<platform::Button> play;
    std::shared_ptr<platform::View> band;
    std::shared_ptr<platform::Label> songName;
    std::shared_ptr<platform::Label> singerName;
    std::shared_ptr<platform::Button> listenBtn;
    std::shared_ptr<platform::Button> markBtn;
    std::shared_ptr<platform::Button> shareBtn;
    std::shared_ptr<platform::Label> numPlay;
    std::shared_ptr<platform::Label> numMark;
    std::shared_ptr<platform::Label> numShare;
    // comment preview
    std::shared_ptr<platform::View> victorContent;
    std::shared_ptr<platform::View> victorView2;
    std::shared_ptr<platform::ImageView> victorPhoto2;
    std::shared_ptr<platform::Button> victorPhotoBtn;
    std::shared_ptr<platform::Label> victorName2;
    std::shared_ptr<platform::Label> victorDes2;
    std::shared_ptr<platform::Label> victorSupport2;
    // comment bar
    std::shared_ptr<platform::Button> moreBtn;
    std::shared_ptr<platform::ImageView> moreIcon;
    std::shared_ptr<platform::Label> numDiscuss;
    // Keeps the play button following the player while the cell lives.
    std::shared_ptr<platform::ObserverToken> playerObserver;

private:
    void buildPoster();
    void buildRepostLine();
    void buildCover();
    void buildPreview();
    void buildCommentBar();
};
