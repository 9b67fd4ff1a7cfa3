#pragma once

#include <atomic>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "platform/foundation/NotificationCenter.h"
#include "platform/net/HttpClient.h"
#include "platform/ui/Animation.h"
#include "platform/ui/ImageView.h"
#include "platform/ui/PictureHeader.h"
#include "platform/ui/View.h"

class Track;

// The small disc that floats over the tab shell while the player has a
// track: the song's album cover inside a ring that spins while the song
// loads. It only draws and listens to the player's notifications.
class VelmoFloatView : public platform::View {
public:
    static constexpr const char* kBackgroundImage = "float_bg@2x";
    static constexpr const char* kNormalRing = "float_normal@2x";
    static constexpr const char* kLoadingRing = "float_loading@2x";
    static constexpr const char* kCoverPlaceholder = "history_noresult_default@2x.jpg";
    static constexpr const char* kSpinKey = "loading";

    VelmoFloatView(platform::ConstructionKey, platform::Rect frame = {0, 0, 59, 60});
    ~VelmoFloatView() override;

    void didMoveToSuperview() override;

    void notifyLoading();
    void notifyLoaded();
    void notifyChanged(const std::shared_ptr<Track>& track);

    const std::shared_ptr<platform::ImageView>& ring() const { return loading_; }
    const std::shared_ptr<platform::ImageView>& cover() const { return cover_; }
    bool loaded() const { return loaded_; }
    bool isSpinning() const { return loading_->animationForKey(kSpinKey) != nullptr; }
    // The album-art address of the last cover asked for ("" before any).
    const std::string& coverAddress() const { return coverAddress_; }

    // Decodes a cover's bytes on a worker: the picture with its pixels ready,
    // or nullptr for bytes that are no picture or a decode told to stop.
    using CoverDecoder =
        std::function<std::shared_ptr<platform::Image>(const std::string& bytes, const platform::StopDecoding& stop)>;
    static std::shared_ptr<platform::Image> decodeCoverPicture(const std::string& bytes,
                                                               const platform::StopDecoding& stop);
    // Tests put their own decoder in (an empty one puts the real one back),
    // to hold a decode at the moment they choose.
    static void setCoverDecoderForTests(CoverDecoder decoder);

private:
    void didConstruct() override;
    void loadCover(const std::string& address);
    void decodeCover(const std::string& address, std::string bytes);

    std::shared_ptr<platform::ImageView> background_;
    std::shared_ptr<platform::ImageView> loading_;
    std::shared_ptr<platform::ImageView> cover_;
    std::shared_ptr<platform::Animation> loadingAnimation_;
    bool loaded_ = false;
    std::vector<std::shared_ptr<platform::ObserverToken>> observers_;
    std::string coverAddress_;
    std::shared_ptr<platform::HttpRequest> coverRequest_;
    // Set when the cover being decoded on a worker is no longer wanted (a
    // newer cover, or the disc gone), which stops its decode between scans.
    std::shared_ptr<std::atomic<bool>> coverUnwanted_ = std::make_shared<std::atomic<bool>>(false);
};
