// The settings screen's banner band: fetched once per screen, one page per
// banner, page dots from two banners on, and what a tap on a page opens.
#include "common/AppSettings.h"
#include "common/DictionaryAccessors.h"
#include "common/HttpUtils.h"
#include "common/NullReplacement.h"
#include "common/PixwellDownloader.h"
#include "common/PixwellImageViewLoader.h"
#include "common/ShareUtils.h"
#include "common/UnreadableAnswer.h"
#include "platform/dispatch/DispatchQueue.h"
#include "platform/foundation/NotificationCenter.h"
#include "player/Track.h"
#include "settings/ActivityViewController.h"
#include "settings/MoreSectionViewController.h"
#include "settings/SettingsServices.h"
#include "kit/VLController.h"
#include "platform/foundation/JsonLimits.h"
#include "platform/ui/WebAddress.h"

using platform::Rect;

namespace {

// The pictures' address asks for the phone-sized picture; an address with
// no query of its own starts one.
std::string withPicType(const std::string& address) {
    // For example, a.jpg becomes a.jpg?pic_type=ios, and a.jpg?w=1 becomes a.jpg?w=1&pic_type=ios.
    return address + (address.find('?') == std::string::npos ? "?" : "&") + "pic_type=ios";
}

}  // namespace

void MoreSectionViewController::loadBannerData() {
    std::string language = ShareUtils::getCurrentLanguage();
    // The service is sent zh for zh-Hans; any other language code is sent as it is.
    std::string lang = language == "zh-Hans" ? "zh" : language;
    std::string address = AppSettings::webApiUrl(kBannerPath) + "?" +
                          HttpUtils::queryString({{"location", "2"}, {"lang", lang}, {"type", "ios"}});
    // The answer keeps the screen alive until it arrives, as the request is not cancelled.
    auto me = self();
    HttpUtils::doGet(address, [me](const std::string& bytes) { me->parseBannerDataAndRefreshBannerSV(bytes); });
}

void MoreSectionViewController::parseBannerDataAndRefreshBannerSV(const std::string& bytes) {
    // Unparsable bytes show an alert, valid JSON that is not an array is dropped silently, and
    // only an array replaces bannerArr_.
    auto parsed = platform::parseUntrustedJson(bytes);
    if (parsed.is_discarded()) {
        // The banners shown so far stay.
        std::weak_ptr<MoreSectionViewController> weak = self();
        platform::DispatchQueue::main()->async([weak] {
            auto s = weak.lock();
            if (s && s->isViewLoaded()) UnreadableAnswer::show(s->view());
        });
        return;
    }
    if (!parsed.is_array()) return;
    // Nulls in the answer become blanks before the pages read their fields.
    bannerArr_ = arrayByReplacingNullsWithBlanks(parsed);
    std::weak_ptr<MoreSectionViewController> weak = self();
    // All view work runs on the main queue. Each refresh first removes the previous pages and
    // dots, so a second answer replaces the banners rather than adding to them.
    platform::DispatchQueue::main()->async([weak] {
        auto s = weak.lock();
        if (!s) return;
        for (auto& page : s->topViewArr_) page->removeFromSuperview();
        s->topViewArr_.clear();
        if (s->bannerPc_) s->bannerPc_->removeFromSuperview();
        s->bannerPc_.reset();
        int count = static_cast<int>(s->bannerArr_.size());
        // Pages sit side by side, 320 points each, with page i starting at x = 320 * i; three
        // banners give a 960-point-wide content.
        s->bannerSv_->setContentSize({320.0 * count, kBannerHeight});
        for (int i = 0; i < count; ++i) {
            auto page = platform::construct<TopViewCell>(Rect(i * 320.0, 0, 320, kBannerHeight));
            auto tap = std::make_shared<platform::TapGestureRecognizer>();
            // Every page gets its own recognizer, but topCellTapGesture works out the tapped
            // banner from the scroll offset, not from the page.
            tap->addAction([weak](platform::GestureRecognizer&) {
                if (auto me = weak.lock()) me->topCellTapGesture();
            });
            page->addGestureRecognizer(tap);
            const auto& banner = s->bannerArr_[i];
            // An entry that is not an object still gets a page, which keeps the fields it was
            // built with and shows the placeholder.
            if (banner.is_object()) {
                page->type = integerForKey(banner, "type_id");
                page->desc = stringForKey(banner, "description");
                // content keeps its JSON form because its shape depends on type: topCellTapGesture
                // reads an object for a track and a string for an address.
                page->content = banner.contains("content") ? banner["content"] : nlohmann::json();
                page->picUrl = withPicType(stringForKey(banner, "pic_url"));
                // A banner is only a picture: its description is what is read out for it.
                page->setAccessibilityLabel(page->desc);
            }
            auto placeholder = platform::Image::named("rank_banner_bg@2x.jpg", {320, kBannerHeight});
            // A picture address from the service is fetched only when it is a web address.
            if (platform::webaddress::isWeb(page->picUrl))
                PixwellImageViewLoader::setImageWithURL(page->cover(), page->picUrl, placeholder);
            else
                page->cover()->setImage(placeholder);
            s->topViewArr_.push_back(page);
            s->bannerSv_->addSubview(page);
        }
        // A single banner gets no dots, and bannerPc_ stays null, which scrollViewDidScroll
        // checks.
        if (count >= 2) {
            // Near the band's bottom edge, over the pictures.
            s->bannerPc_ = platform::construct<VelmoPageControl>(Rect(70, kBannerHeight - 15, 180, 10), count, 0);
            s->bannerPc_->setItemWidth(5);
            s->bannerPc_->setItemInterval(10);
            s->topView_->addSubview(s->bannerPc_);
        }
    });
}

void MoreSectionViewController::scrollViewDidScroll(platform::ScrollView& scrollView) {
    // Other scroll views reporting to this delegate are ignored, as is a band without dots.
    if (&scrollView != bannerSv_.get() || !bannerPc_) return;
    // The page is the offset divided by the page width, truncated, so an offset of 500 points
    // reads as page 1.
    bannerPc_->setCurPager(static_cast<int>(scrollView.contentOffset().x / 320));
}

void MoreSectionViewController::topCellTapGesture() {
    // Uses the same rule as scrollViewDidScroll; an offset at or past the end of the last page
    // gives an index out of range, and the tap is ignored.
    int page = static_cast<int>(bannerSv_->contentOffset().x / 320);
    if (page < 0 || page >= static_cast<int>(topViewArr_.size())) return;
    const auto& cell = topViewArr_[page];
    // Type 1 plays the track described by content, type 2 pushes a screen showing content as its
    // address, and type 4 hands content to the system to open; any other type does nothing.
    switch (cell->type) {
        case 1: {
            if (!cell->content.is_object()) return;
            auto track = Track::create(stringForKey(cell->content, "title"), stringForKey(cell->content, "artist"),
                                       stringForKey(cell->content, "md5sum"), std::nullopt, std::nullopt, 0,
                                       std::string(kBannerSource), std::string(), true);
            platform::NotificationCenter::defaultCenter().post(kShowMusicPlayerNotification, track);
            break;
        }
        case 2: {
            auto page2 = std::make_shared<ActivityViewController>();
            // Content that is not a string opens the page with an empty address.
            page2->set_url(cell->content.is_string() ? cell->content.get<std::string>() : "");
            page2->set_description(cell->desc);
            VLController::sharedInstance().pushViewController(page2);
            break;
        }
        case 4: {
            if (!cell->content.is_string()) return;
            std::string address = cell->content.get<std::string>();
            auto& services = SettingsServices::shared();
            if (services.canOpenURL(address)) services.openURL(address);
            break;
        }
        default: break;
    }
}
