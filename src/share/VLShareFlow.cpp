/*
 * Carries a share from the menu's tap to the service's verdict. begin copies the song from the
 * menu and shows a progress overlay. The start functions then chain HTTP fetches (share address,
 * album address, album bytes), passing one shared FlowState from step to step. The last step
 * builds ShareContent and hands it to share, whose callback hides the menu on kBegan and reports
 * later states to the menu's delegate. A failed fetch of a required answer ends in reportError.
 */
#include "share/VLShareFlow.h"

#include <cstdio>

#include "common/AlbumArtAddress.h"
#include "common/AppSettings.h"
#include "common/HttpUtils.h"
#include "common/PixwellDownloader.h"
#include "platform/dispatch/DispatchQueue.h"
#include "share/ShareSettings.h"
#include "share/VLShareMenu.h"
#include "platform/ui/WebAddress.h"

namespace {

using Overlay = std::shared_ptr<platform::Overlay>;

// The song is taken from the menu at the tap: the menu may show another
// song before this share's answers arrive.
struct FlowState {
    // Held strongly, so the pending fetch callbacks keep the menu alive until the flow ends.
    std::shared_ptr<VLShareMenu> menu;
    std::shared_ptr<SocialShareService> service;
    Overlay overlay;
    int serviceType = 0;
    std::string md5sum;
    std::string title;
    std::string artist;
    // The share-address answer body, filled in only by the music-first flow before its album
    // fetch.
    std::string playableAddress;
};
using Flow = std::shared_ptr<FlowState>;

void hideOverlay(const Flow& flow) {
    // Dismissal always runs as a main-queue task, and the overlay is captured by value so the task
    // needs no flow.
    platform::DispatchQueue::main()->async([overlay = flow->overlay] { HttpUtils::hideProgressDialog(overlay); });
}

void reportError(const Flow& flow) {
    hideOverlay(flow);
    // The delegate is held weakly; if it is gone, the error is dropped.
    if (auto d = flow->menu->delegate().lock()) d->onShareError();
}

Flow begin(const std::shared_ptr<VLShareMenu>& menu, const std::shared_ptr<SocialShareService>& service,
           int serviceType) {
    auto flow = std::make_shared<FlowState>();
    flow->menu = menu;
    flow->service = service;
    flow->serviceType = serviceType;
    flow->md5sum = menu->md5sum();
    flow->title = menu->title();
    flow->artist = menu->artist();
    // Shows an empty message on the menu's popup panel; it stays until hideOverlay.
    flow->overlay = HttpUtils::showProgressDialog("", menu->popupView());
    return flow;
}

ShareImage resourceImage() {
    ShareImage image;
    image.kind = ShareImage::Kind::Jpeg;
    image.resourceName = VLShareFlow::kDefaultAlbumImage;
    // Loaded at 200 by 200. resourceName marks the image as a bundled resource, unlike the fetched
    // image built in startWeibo.
    image.image = platform::Image::named(VLShareFlow::kDefaultAlbumImage, {200, 200});
    image.quality = 1.0;
    return image;
}

// An album address the service gave: used only when it is a web address;
// anything else (empty included) takes the resource image.
ShareImage imageForAddress(const std::string& address) {
    if (!platform::webaddress::isWeb(address)) return resourceImage();
    ShareImage image;
    image.kind = ShareImage::Kind::Address;
    image.url = address;
    return image;
}

ShareContent baseContent(const FlowState& flow) {
    ShareContent content;
    content.title = flow.title;
    // Every share links to the song's page; md5 abc gives the page address with md5=abc in its
    // query.
    content.url = VLShareFlow::pageAddress(flow.md5sum);
    content.mediaType = VLShareFlow::kMediaTypeMusic;
    return content;
}

// Only viewStyle varies: the album flows pass 2 and the Weibo flow passes 1.
ShareAuthOptions authOptions(int viewStyle) {
    ShareAuthOptions options;
    options.autoAuth = true;
    options.allowCallback = true;
    options.viewStyle = viewStyle;
    options.poweredByHidden = true;
    return options;
}

void share(const Flow& flow, const ShareContent& content, const ShareAuthOptions& options) {
    // The service may keep its callback for as long as it likes: the callback
    // holds the menu weakly, so a kept callback never keeps the menu alive.
    std::weak_ptr<VLShareMenu> weakMenu = flow->menu;
    flow->service->shareContent(content, flow->serviceType, options, true,
                                [weakMenu](int state, const std::optional<platform::Error>&) {
                                    // kBegan only hides the menu, posted to the main queue; the
                                    // states after it go to the delegate.
                                    if (state == ShareState::kBegan) {
                                        platform::DispatchQueue::main()->async([weakMenu] {
                                            if (auto menu = weakMenu.lock()) menu->hide();
                                        });
                                        return;
                                    }
                                    // If the menu or delegate is already gone, the outcome is
                                    // dropped; any other state value is ignored.
                                    auto menu = weakMenu.lock();
                                    if (!menu) return;
                                    auto d = menu->delegate().lock();
                                    if (!d) return;
                                    if (state == ShareState::kSuccess) d->onShareSuccess();
                                    else if (state == ShareState::kFail) d->onShareError();
                                    else if (state == ShareState::kCancel) d->onShareCancel();
                                });
}

// The album answer arrived: build the content (with the network's unit) and share.
void shareWithAlbum(const Flow& flow, const std::string& albumAnswer, bool withUnit) {
    ShareContent content = baseContent(*flow);
    content.text = flow->artist;
    content.image = imageForAddress(albumAnswer);
    if (withUnit) {
        ShareUnit unit;
        // QZone gets a play-URL unit. Every other type reaching here gets a WeChat unit, with the
        // Moments kind only for kWeChatTimeline.
        if (flow->serviceType == ShareType::kQZone) {
            unit.kind = ShareUnit::Kind::QZone;
            unit.playUrl = flow->playableAddress;
            unit.trailingOption = 1;
        } else {
            unit.kind = flow->serviceType == ShareType::kWeChatTimeline ? ShareUnit::Kind::WeChatTimeline
                                                                       : ShareUnit::Kind::WeChatSession;
            unit.musicFileUrl = flow->playableAddress;
            // An explicit empty string rather than nullopt, so extInfo does not inherit the
            // content's value.
            unit.extInfo = std::string();
        }
        content.units.push_back(unit);
    }
    share(flow, content, authOptions(2));
    // The overlay is dismissed right after the hand-off, whatever the service reports later.
    hideOverlay(flow);
}

void fetchAlbum(const Flow& flow, bool withUnit) {
    // A failed fetch ends the share, but any successful body, even an empty one, goes on to
    // shareWithAlbum.
    HttpUtils::doGet(
        albumArtAddress(flow->md5sum, "big"),
        [flow, withUnit](const std::string& bytes) { shareWithAlbum(flow, bytes, withUnit); },
        [flow](const platform::Error&) { reportError(flow); });
}

std::string weiboText(const FlowState& flow) {
    static const std::string kTemplate[] = {"秒搜好音乐，更多好歌分享。 @薇莫拉，用音乐找知己的新潮空间！分享来自#", "#的#",
                                            "#。 "};
    // Joins the three template pieces around the artist, the title and the page address, in that
    // order.
    return kTemplate[0] + flow.artist + kTemplate[1] + flow.title + kTemplate[2] + VLShareFlow::pageAddress(flow.md5sum);
}

void shareToWeibo(const Flow& flow, ShareImage image) {
    ShareContent content = baseContent(*flow);
    content.text = weiboText(*flow);
    content.image = std::move(image);
    ShareAuthOptions options = authOptions(1);
    // Both follow accounts use fieldType 1 (an account name), read from ShareSettings at share
    // time.
    options.followAccounts[ShareType::kSinaWeibo] = ShareUserField{1, ShareSettings::sinaWeiboShareAccount()};
    options.followAccounts[ShareType::kTencentWeibo] = ShareUserField{1, ShareSettings::tencentWeiboShareAccount()};
    share(flow, content, options);
}

}  // namespace

std::string VLShareFlow::shareUrlAddress(const std::string& md5sum) {
    // For md5 abc this is the web-API address of get_share_url.php followed by ?md5=abc.
    return AppSettings::webApiUrl("zorvekData/get_share_url.php") + "?" + HttpUtils::queryString({{"md5", md5sum}});
}

std::string VLShareFlow::pageAddress(const std::string& md5sum) {
    return AppSettings::webApiUrl("apptest/v1.php/wap/third") + "?" + HttpUtils::queryString({{"md5", md5sum}});
}

void VLShareFlow::startMusicFirst(const std::shared_ptr<VLShareMenu>& menu,
                                  const std::shared_ptr<SocialShareService>& service, int serviceType) {
    auto flow = begin(menu, service, serviceType);
    HttpUtils::doGet(
        shareUrlAddress(flow->md5sum),
        [flow](const std::string& bytes) {
            // The whole response body is taken unchecked as the playable address; it later fills
            // the unit's play or music URL.
            flow->playableAddress = bytes;
            fetchAlbum(flow, true);
        },
        [flow](const platform::Error&) { reportError(flow); });
}

void VLShareFlow::startAlbumOnly(const std::shared_ptr<VLShareMenu>& menu,
                                 const std::shared_ptr<SocialShareService>& service, int serviceType) {
    // Skips the share-address fetch and passes withUnit false, so the content carries no unit.
    fetchAlbum(begin(menu, service, serviceType), false);
}

void VLShareFlow::startWeibo(const std::shared_ptr<VLShareMenu>& menu,
                             const std::shared_ptr<SocialShareService>& service) {
    auto flow = begin(menu, service, ShareType::kSinaWeibo);
    HttpUtils::doGet(
        albumArtAddress(flow->md5sum, "big"),
        [flow](const std::string& address) {
            // The overlay goes as soon as the album address is known, before the image fetch. A
            // failure of that later fetch still shares, using the resource image.
            hideOverlay(flow);
            // The image travels as data: fetch it; no bytes take the resource image.
            if (!platform::webaddress::isWeb(address)) {
                shareToWeibo(flow, resourceImage());
                return;
            }
            HttpUtils::doGet(
                address,
                [flow](const std::string& bytes) {
                    // Bytes that are no picture (an error page sent with 2xx) count as none.
                    auto decoded = platform::Image::fromData(bytes);
                    if (!decoded) {
                        shareToWeibo(flow, resourceImage());
                        return;
                    }
                    ShareImage image;
                    image.kind = ShareImage::Kind::Jpeg;
                    image.image = std::move(decoded);
                    image.quality = 1.0;
                    shareToWeibo(flow, std::move(image));
                },
                [flow](const platform::Error&) { shareToWeibo(flow, resourceImage()); });
        },
        [flow](const platform::Error&) { reportError(flow); });
}
