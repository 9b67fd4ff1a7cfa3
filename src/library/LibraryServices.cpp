#include "library/LibraryServices.h"

#include "account/LoginViewController.h"
#include "account/UserManager.h"
#include "config/VLConfig.h"
#include "discovery/ArtistInfoViewController.h"
#include "discovery/SimilarSongViewController.h"
#include "hall/ShareContentViewController.h"
#include "platform/services/DeviceMediaLibrary.h"
#include "player/VelmoPlayer.h"
#include "recognition/VLRecorderManager.h"
#include "settings/ActivityViewController.h"

LibraryServices LibraryServices::defaults() {
    LibraryServices services;
    services.currentUser = [] { return UserManager::currentUser(); };
    services.goToLogin = [](const Screen& from) { LoginViewController::goToLogin(from); };
    services.player = [] { return VelmoPlayer::shareInstance(); };
    services.enableDownload = [] { return VLConfig::currentConfig()->enableDownload(); };
    services.deviceSongs = [] {
        std::vector<LocalMediaCollection> collections;
        for (const auto& found : platform::DeviceMediaLibrary::shared().songsQuery()) {
            LocalMediaCollection collection;
            for (const auto& song : found)
                collection.push_back({song.persistentID, song.title, song.artist, song.albumTitle, song.assetURL});
            collections.push_back(std::move(collection));
        }
        return collections;
    };
    services.recognizeLocalData = [](const std::string& path, std::weak_ptr<RecorderDelegate> delegate) {
        auto engine = VLRecorderManager::create();
        engine->setDelegate(std::move(delegate));
        engine->recognizeLocalData(path);
    };
    services.artistPage = [](const std::string& artist, const std::string& md5sum) -> Screen {
        return ArtistInfoViewController::create(artist, md5sum);
    };
    services.similarSongs = [](const std::string& md5sum) -> Screen { return SimilarSongViewController::create(md5sum); };
    services.shareComposer = [](const std::string& md5sum, const std::string& title,
                                const std::string& artist) -> Screen {
        return ShareContentViewController::initWithMD5(md5sum, title, artist);
    };
    services.webPage = [](const std::string& url, const std::string& title) -> Screen {
        auto page = std::make_shared<ActivityViewController>();
        page->set_url(url);
        page->set_description(title);
        return page;
    };
    return services;
}

LibraryServices& LibraryServices::shared() {
    static LibraryServices services = defaults();
    return services;
}
