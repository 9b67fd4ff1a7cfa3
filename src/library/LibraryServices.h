#pragma once

#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "platform/ui/ViewController.h"
#include "storage/DBLocalItem.h"

class RecorderDelegate;
class UserManager;
class VelmoPlayer;

// What the library screens ask of areas that are not theirs, as named seams:
// the signed-in user, the login gate, the player, the download switch, the
// device music library, and the screens of other areas they open. defaults()
// wires what exists and opens a pending-screen stand-in for what does not yet;
// tests replace single entries and restore them with `shared() = defaults()`.
struct LibraryServices {
    using Screen = std::shared_ptr<platform::ViewController>;

    std::function<std::shared_ptr<UserManager>()> currentUser;
    std::function<void(const Screen& from)> goToLogin;
    std::function<std::shared_ptr<VelmoPlayer>()> player;
    std::function<bool()> enableDownload;
    // The device music library's songs query (every collection it answers).
    std::function<std::vector<LocalMediaCollection>()> deviceSongs;
    // Recognises a stored recording; blocks, and hands the answer to the
    // delegate's onResult on the main thread before returning.
    std::function<void(const std::string& path, std::weak_ptr<RecorderDelegate> delegate)> recognizeLocalData;
    // Screens of other areas, made and configured, ready to push.
    std::function<Screen(const std::string& artist, const std::string& md5sum)> artistPage;
    std::function<Screen(const std::string& md5sum)> similarSongs;
    std::function<Screen(const std::string& md5sum, const std::string& title, const std::string& artist)>
        shareComposer;
    std::function<Screen(const std::string& url, const std::string& title)> webPage;

    static LibraryServices defaults();
    static LibraryServices& shared();
};
