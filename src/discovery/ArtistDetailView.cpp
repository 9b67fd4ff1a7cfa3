/*
 * Builds the overlay's subviews once in didConstruct and fetches the biography with a single
 * in-flight request held in infoOperation_. setMd5Sum sets the name and photo, cancels any earlier
 * request through cleanUp, starts a new request and shows the spinner. Its callbacks act only
 * while the overlay still exists and the request is still the current one. They then clear the
 * handle and hand over to loadInfoEnd or loadInfoFailed, which stop the spinner. loadInfoEnd sizes
 * the label and the scroll content to the measured text.
 */
#include "discovery/ArtistDetailView.h"

#include "common/AppSettings.h"
#include "common/PixwellImageViewLoader.h"
#include "discovery/DiscoveryRequests.h"
#include "platform/foundation/Device.h"
#include "platform/ui/Painter.h"
#include "platform/ui/PanGestureRecognizer.h"

using platform::Rect;

void ArtistDetailView::didConstruct() {
    setBackgroundColor(platform::Color::clear());
    // Takes the view's size at this point and follows later resizes through its autoresizing mask,
    // darkening what lies beneath at 90% opacity.
    auto backdrop = std::make_shared<platform::View>(bounds());
    backdrop->setBackgroundColor(platform::Color::black());
    backdrop->setAlpha(0.9);
    backdrop->setAutoresizingMask(platform::Autoresizing::FlexibleWidth | platform::Autoresizing::FlexibleHeight);
    addSubview(backdrop);

    cancel_ = platform::construct<platform::Button>(Rect(260, 25, 50, 50));
    cancel_->setBackgroundColor(platform::Color::clear());
    cancel_->setImage(platform::Image::named("single_cn_info_close1@2x", {50, 50}));
    cancel_->setImage(platform::Image::named("single_cn_info_close2@2x", {50, 50}), platform::ControlState::Highlighted);
    cancel_->setAccessibilityLabel("close");
    addSubview(cancel_);

    photo_ = std::make_shared<platform::ImageView>(Rect(27, 60, 104, 104));
    photo_->setBorderWidth(2);
    photo_->setBorderColor(platform::Color::white());
    photo_->setImage(platform::Image::named(kPlaceholderPhoto, {104, 104}));
    addSubview(photo_);

    name_ = std::make_shared<platform::Label>(Rect(160, 90, 150, 30));
    name_->setNumberOfLines(2);
    name_->setFont(platform::Font::boldSystem(17));
    name_->setTextColor(platform::Color::white());
    name_->setBackgroundColor(platform::Color::clear());
    addSubview(name_);

    // The scroll view runs from 185 to 15 points above the screen's bottom: 185 plus a height of
    // screenHeight - 200.
    detailSv_ = std::make_shared<platform::ScrollView>(Rect(0, 185, 320, platform::Device::screenHeight() - 200));
    detailSv_->setBackgroundColor(platform::Color::clear());
    detailSv_->setShowsVerticalScrollIndicator(false);
    // A placeholder size until loadInfoEnd sets it from the measured text.
    detailSv_->setContentSize({320, 200});
    addSubview(detailSv_);

    detail_ = std::make_shared<platform::Label>(Rect(27, 0, 290, 10));
    detail_->setNumberOfLines(0);
    detail_->setTextColor(platform::Color::white());
    detail_->setFont(platform::Font::system(14));
    detail_->setBackgroundColor(platform::Color::clear());
    detailSv_->addSubview(detail_);

    loading_ = std::make_shared<platform::ActivityIndicator>(platform::ActivityIndicator::Style::WhiteLarge);
    auto size = platform::ActivityIndicator::sizeForStyle(platform::ActivityIndicator::Style::WhiteLarge);
    // Centres the spinner on (160, 50) in the scroll view, where the biography text will appear.
    loading_->setFrame(Rect(160 - size.width / 2, 50 - size.height / 2, size.width, size.height));
    loading_->setHidesWhenStopped(true);
    detailSv_->addSubview(loading_);

    // Drags on the overlay stop here, so the list beneath does not scroll.
    addGestureRecognizer(std::make_shared<platform::PanGestureRecognizer>());
}

std::string ArtistDetailView::photoURL(const std::string& artist) {
    return AppSettings::webApiUrl(kPhotoPath) + "?" + HttpUtils::queryString({{"artistname", artist}});
}

void ArtistDetailView::setMd5Sum(const std::optional<std::string>& md5sum, const std::string& artist) {
    singerName_ = artist;
    name_->setText(artist);
    PixwellImageViewLoader::setImageWithURL(photo_, photoURL(artist),
                                            platform::Image::named(kPlaceholderPhoto, {104, 104}));
    // The earlier request is cancelled first; a callback of it already under way is turned away by
    // the handle check below.
    cleanUp();
    // An owner without a song sends the text the platform makes of nothing.
    const std::string url = AppSettings::webApiUrl(kBiographyPath) + "?" +
                            HttpUtils::queryString({{"md5", md5sum.value_or("(null)")}, {"artist", artist}});
    // The callbacks hold only a weak reference, so a pending request does not keep a dismissed
    // overlay alive.
    std::weak_ptr<ArtistDetailView> weak = std::static_pointer_cast<ArtistDetailView>(shared_from_this());
    // Shared with both callbacks and filled in once doGetString returns the request's handle; a
    // callback compares it with infoOperation_ to tell whether it belongs to the current request.
    auto handle = std::make_shared<HttpUtils::Handle>();
    infoOperation_ = HttpUtils::doGetString(
        url,
        [weak, handle](const std::string& text) {
            auto self = weak.lock();
            if (!self || self->infoOperation_ != *handle) return;
            // Cleared before handing over, so isLoading is already false when loadInfoEnd runs.
            self->infoOperation_.reset();
            self->loadInfoEnd(text);
        },
        [weak, handle](const platform::Error&) {
            auto self = weak.lock();
            if (!self || self->infoOperation_ != *handle) return;
            self->infoOperation_.reset();
            self->loadInfoFailed();
        });
    *handle = infoOperation_;
    loadInfoStart();
}

void ArtistDetailView::cleanUp() {
    // Does nothing when no request is running, so the destructor and owners may call it at any
    // time.
    if (!infoOperation_) return;
    infoOperation_->cancel();
    infoOperation_.reset();
}

void ArtistDetailView::loadInfoStart() { loading_->startAnimating(); }

void ArtistDetailView::loadInfoEnd(const std::string& text) {
    loading_->stopAnimating();
    // An empty text takes height 0 without measuring. For example, a measured height of 300 gives
    // a content size of 320 by 320.
    const double height =
        text.empty() ? 0
                     : platform::measureText(text, platform::Font::system(14), 290, 0, platform::kTallestMeasuredText)
                           .height;
    detail_->setText(text);
    auto frame = detail_->frame();
    frame.size.height = height;
    detail_->setFrame(frame);
    detailSv_->setContentSize({320, height + 20});
    setNeedsLayout();
}

void ArtistDetailView::loadInfoFailed() {
    loading_->stopAnimating();
    // The label is not resized, so it keeps the height it last had.
    detail_->setText(kFailedText);
}
