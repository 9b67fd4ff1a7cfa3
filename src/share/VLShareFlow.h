#pragma once

#include <memory>
#include <string>

#include "share/SocialShareService.h"

class VLShareMenu;

// The three ways the share menu reaches an outside network: pre-fetch the
// song's playable and album addresses, build the share content, hand it to
// the sharing service and report the outcome to the menu's delegate. Each
// flow holds its menu and its own progress overlay until it is handed to the
// service, and takes the song from the menu at the tap. The service's result
// callback holds the menu only weakly.
class VLShareFlow {
public:
    // WeChat chat, WeChat Moments, QZone: playable address, then album address.
    static void startMusicFirst(const std::shared_ptr<VLShareMenu>& menu,
                                const std::shared_ptr<SocialShareService>& service, int serviceType);
    // QQ, Facebook, Twitter, Instagram: album address only.
    static void startAlbumOnly(const std::shared_ptr<VLShareMenu>& menu,
                               const std::shared_ptr<SocialShareService>& service, int serviceType);
    // Sina Weibo: the album image travels as data, the text names the song.
    static void startWeibo(const std::shared_ptr<VLShareMenu>& menu,
                           const std::shared_ptr<SocialShareService>& service);

    // The web-API addresses a share uses, md5 percent-encoded.
    static std::string shareUrlAddress(const std::string& md5sum);
    static std::string pageAddress(const std::string& md5sum);
    // The application's own album image, used when a song has none.
    static constexpr const char* kDefaultAlbumImage = "music_album_default1.jpg";
    static constexpr int kMediaTypeMusic = 3;
};
