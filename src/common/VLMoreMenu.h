#pragma once

#include <memory>
#include <vector>

#include "common/VLMoreMenuButton.h"
#include "platform/ui/Button.h"
#include "platform/ui/View.h"

// What the screen showing a song tells the more menu, and hears from it.
class VLMoreMenuDelegate {
public:
    virtual ~VLMoreMenuDelegate() = default;
    virtual bool isDownloaded() = 0;
    virtual bool isDownloadEnable() = 0;
    // The player's repeat mode: 0 one, 1 all, 2 random.
    virtual int getRepeatMode() = 0;
    virtual void onMenuButtonClicked(unsigned type) = 0;
};

// The pop-up of a song screen's secondary actions: a white panel of image
// buttons sliding up over a dimmed cover. The screen picks the button types;
// the menu reads download and repeat state from the delegate at every show
// and reports the tapped type. It performs no action itself.
class VLMoreMenu : public platform::View {
public:
    enum ButtonType : unsigned {
        kDownload = 0,
        kRepeatMode = 1,
        kShare = 2,
        kArtist = 3,
        kSimilar = 4,
        kMusicVideo = 5,
    };
    static constexpr double kPanelWidth = 320;
    static constexpr double kPanelHeight = 200;
    static constexpr double kAnimationSeconds = 0.2;

    // The download captions are fixed texts, not localised.
    static constexpr const char* kDownloadedText = "已下载";
    static constexpr const char* kDownloadText = "下载";
    static constexpr const char* kCannotDownloadText = "无法下载";

    VLMoreMenu(platform::ConstructionKey, platform::Rect frame);

    void setDelegate(std::weak_ptr<VLMoreMenuDelegate> delegate) { delegate_ = std::move(delegate); }
    void setButtonTypes(std::vector<unsigned> types);
    const std::vector<unsigned>& buttonTypes() const { return buttonTypes_; }
    const std::vector<std::shared_ptr<VLMoreMenuButton>>& buttons() const { return buttons_; }
    const std::shared_ptr<platform::Button>& maskButton() const { return maskButton_; }
    const std::shared_ptr<platform::View>& popupView() const { return popupView_; }

    void show();
    void hide();
    void refreshUI();

private:
    void didConstruct() override;
    void clicked(unsigned type);
    void refreshButton(VLMoreMenuButton& button, const std::shared_ptr<VLMoreMenuDelegate>& delegate);

    std::weak_ptr<VLMoreMenuDelegate> delegate_;
    std::vector<unsigned> buttonTypes_;
    std::vector<std::shared_ptr<VLMoreMenuButton>> buttons_;
    std::shared_ptr<platform::Button> maskButton_;
    std::shared_ptr<platform::View> popupView_;
};
