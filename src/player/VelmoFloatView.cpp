#include "player/VelmoFloatView.h"

#include <cmath>

#include "common/AlbumArtAddress.h"
#include "common/HttpUtils.h"
#include "platform/dispatch/DispatchQueue.h"
#include "platform/ui/DecodedImage.h"
#include "platform/ui/Image.h"
#include "player/AudioAddress.h"
#include "player/Track.h"
#include "player/VelmoPlayer.h"

using platform::Image;
using platform::ImageView;
using platform::Rect;

VelmoFloatView::VelmoFloatView(platform::ConstructionKey, Rect frame) : View(frame) {
    background_ = std::make_shared<ImageView>(Rect(0, 0, 59, 60));
    background_->setImage(Image::named(kBackgroundImage, {59, 60}));
    loading_ = std::make_shared<ImageView>(Rect(8.5, 8.5, 43, 43));
    loading_->setImage(Image::named(kNormalRing, {43, 43}));
    cover_ = std::make_shared<ImageView>(Rect(10.5, 10.5, 39, 39));
    cover_->setCornerRadius(19.5);
    cover_->setClipsToBounds(true);
    cover_->setImage(Image::named(kCoverPlaceholder, {39, 39}));
}

VelmoFloatView::~VelmoFloatView() { coverUnwanted_->store(true); }

namespace {

// Set before any cover is decoded, by tests only.
VelmoFloatView::CoverDecoder& coverDecoder() {
    static VelmoFloatView::CoverDecoder decoder = VelmoFloatView::decodeCoverPicture;
    return decoder;
}

}  // namespace

std::shared_ptr<Image> VelmoFloatView::decodeCoverPicture(const std::string& bytes,
                                                          const platform::StopDecoding& stop) {
    auto image = Image::fromData(bytes);
    if (!image || !platform::decodedSurface(*image, stop)) return nullptr;
    return image;
}

void VelmoFloatView::setCoverDecoderForTests(CoverDecoder decoder) {
    coverDecoder() = decoder ? std::move(decoder) : CoverDecoder(decodeCoverPicture);
}

void VelmoFloatView::didConstruct() {
    addSubview(background_);
    addSubview(loading_);
    addSubview(cover_);
}

void VelmoFloatView::didMoveToSuperview() {
    if (!superview()) {
        // Taken out of its parent: it listens no more, until placed again.
        observers_.clear();
        loaded_ = false;
        return;
    }
    if (loaded_) return;
    loaded_ = true;
    auto& center = platform::NotificationCenter::defaultCenter();
    std::weak_ptr<View> weak = shared_from_this();
    auto self = [weak] { return std::static_pointer_cast<VelmoFloatView>(weak.lock()); };
    observers_.push_back(center.addObserver(VelmoPlayer::kTrackLoadingNotification, [self](const auto&) {
        if (auto view = self()) view->notifyLoading();
    }));
    observers_.push_back(center.addObserver(VelmoPlayer::kTrackLoadedNotification, [self](const auto&) {
        if (auto view = self()) view->notifyLoaded();
    }));
    observers_.push_back(center.addObserver(VelmoPlayer::kTrackChangedNotification, [self](const platform::Notification& n) {
        if (auto view = self()) view->notifyChanged(std::dynamic_pointer_cast<Track>(n.object));
    }));
    // A player stopped or paused while its stream buffered (the sleep timer, a
    // remote Stop) posts no "track_loaded": the ring stops with the state.
    observers_.push_back(center.addObserver(VelmoPlayer::kPlayStateChangedNotification, [self](const platform::Notification& n) {
        if (n.userInfo.is_number_integer() && n.userInfo.get<int>() == VelmoPlayer::Loading) return;
        if (auto view = self(); view && view->isSpinning()) view->notifyLoaded();
    }));
}

void VelmoFloatView::notifyLoading() {
    if (!loadingAnimation_) {
        loadingAnimation_ = platform::Animation::basic("transform.rotation.z");
        loadingAnimation_->toValue = -2 * M_PI;
        loadingAnimation_->duration = 1.0;
        loadingAnimation_->repeatCount = platform::Animation::kForever;
    }
    loading_->setImage(Image::named(kLoadingRing, {43, 43}));
    loading_->addAnimation(loadingAnimation_, kSpinKey);
}

void VelmoFloatView::notifyLoaded() {
    loading_->removeAllAnimations();
    loading_->setImage(Image::named(kNormalRing, {43, 43}));
}

void VelmoFloatView::notifyChanged(const std::shared_ptr<Track>& track) {
    if (!track) return;
    std::string address = albumArtAddress(track->md5sum().value_or(""), "small");
    std::weak_ptr<View> weak = shared_from_this();
    platform::DispatchQueue::main()->async([weak, address] {
        if (auto view = std::static_pointer_cast<VelmoFloatView>(weak.lock())) view->loadCover(address);
    });
}

// The album-art address answers with the image's own address as text; it is
// followed here (web addresses only) and the image fetched without the image
// caches, the placeholder showing meanwhile. Answers for a cover no longer
// wanted are dropped.
void VelmoFloatView::loadCover(const std::string& address) {
    coverAddress_ = address;
    coverUnwanted_->store(true);
    coverUnwanted_ = std::make_shared<std::atomic<bool>>(false);
    cover_->setImage(Image::named(kCoverPlaceholder, {39, 39}));
    if (coverRequest_) coverRequest_->cancel();
    std::weak_ptr<View> weak = shared_from_this();
    auto view = [weak] { return std::static_pointer_cast<VelmoFloatView>(weak.lock()); };
    coverRequest_ = HttpUtils::doGetString(address, [view, address](const std::string& text) {
        auto self = view();
        if (!self || self->coverAddress_ != address) return;
        const auto imageUrl = albumArtImageAddress(text);
        if (!imageUrl) return;
        self->coverRequest_ = HttpUtils::doGet(*imageUrl, [view, address](const std::string& bytes) {
            auto self = view();
            if (!self || self->coverAddress_ != address) return;
            self->decodeCover(address, bytes);
        });
    });
}

// The cover is any picture the service names, and decoding one can take
// seconds: it is decoded on a worker, and only a picture that decoded takes
// the placeholder's place, its pixels ready for the main thread to draw.
void VelmoFloatView::decodeCover(const std::string& address, std::string bytes) {
    std::weak_ptr<View> weak = shared_from_this();
    auto body = std::make_shared<const std::string>(std::move(bytes));
    platform::DispatchQueue::global()->async([weak, address, body, unwanted = coverUnwanted_, decode = coverDecoder()] {
        if (*unwanted) return;
        auto image = decode(*body, [&unwanted] { return unwanted->load(); });
        if (!image) return;
        platform::DispatchQueue::main()->async([weak, address, image] {
            auto self = std::static_pointer_cast<VelmoFloatView>(weak.lock());
            if (self && self->coverAddress_ == address) self->cover_->setImage(image);
        });
    });
}
