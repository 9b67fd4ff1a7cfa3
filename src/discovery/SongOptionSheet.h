#pragma once

#include <memory>
#include <string>

#include <nlohmann/json.hpp>

#include "common/HttpUtils.h"
#include "discovery/DiscoveryServices.h"
#include "discovery/OptionView.h"
#include "platform/ui/GestureRecognizer.h"
#include "platform/ui/Overlay.h"
#include "platform/ui/ViewController.h"

class DownloadFailureNotice;
class StoreLinkResolver;
class Track;

// The option sheet behind a song row's "more" button on the artist page and
// the similar-songs list: it slides up over a dimming cover and offers
// share, music videos and download (Chinese) or share, the video site and
// the store link (other languages). The two pages differ only in the few
// points of Config. The page owns the sheet; the sheet holds the page weakly.
class SongOptionSheet : public DiscoveryShareListener, public std::enable_shared_from_this<SongOptionSheet> {
public:
    static constexpr double kAnimationSeconds = 0.3;

    struct Config {
        std::string source;         // the tracks' source tag
        std::string md5Key;         // the song object's key that holds its md5sum
        bool skipNonObjects = false;  // an element that is not an object opens no sheet
        std::string shareEvent;     // analytics on share ("" none)
        std::string storeEvent;     // analytics when the store search has results ("" none)
        std::string notFoundFormat;  // with one "%@" for the title
    };

    static std::shared_ptr<SongOptionSheet> make(std::weak_ptr<platform::ViewController> page, Config config);
    SongOptionSheet(std::weak_ptr<platform::ViewController> page, Config config);
    ~SongOptionSheet() override;

    // The row's more button was tapped: the song at its tag in songs.
    void moreBtnClick(const nlohmann::json& songs, int tag);
    void optionCoverTapAction();
    void goShareContentViewController();
    void goMVListViewController();
    void downloadBtnClick();

    void onShareSuccess() override;
    void onShareError() override;
    void onShareCancel() override {}
    void onShareToZorvek() override;

    const std::shared_ptr<Track>& curTrack() const { return curTrack_; }
    const std::shared_ptr<OptionView>& optionView() const { return optionView_; }
    const std::shared_ptr<platform::View>& coverView() const { return coverView_; }
    bool isStoreSearchRunning() const { return storeSearch_ != nullptr; }
    std::shared_ptr<StoreLinkResolver> storeResolver() const { return storeResolver_; }

private:
    std::shared_ptr<platform::View> pageView() const;
    void storeSearchAnswered(const std::string& bytes);
    void toast(const std::string& text) const;

    std::weak_ptr<platform::ViewController> page_;
    Config config_;
    std::shared_ptr<Track> curTrack_;
    std::shared_ptr<OptionView> optionView_;
    std::shared_ptr<platform::View> coverView_;
    std::shared_ptr<platform::GestureRecognizer> optionGesture_;
    std::shared_ptr<platform::Overlay> progress_;
    HttpUtils::Handle storeSearch_;
    std::shared_ptr<StoreLinkResolver> storeResolver_;
    std::shared_ptr<DownloadFailureNotice> downloadNotice_;
};
