#pragma once

#include <functional>
#include <memory>
#include <stop_token>
#include <string>
#include <vector>

#include "platform/ui/ViewController.h"
#include "storage/DBLocalItem.h"

class RecorderDelegate;

// What only the library screens ask of areas that are not theirs, beside the
// areas' shared seams (services/AppServices.h): the device music library,
// recognition of a stored recording, and two discovery screens. The shell
// wires them at start; tests replace single entries.
struct LibraryServices {
    using Screen = std::shared_ptr<platform::ViewController>;

    // The device music library's songs query (every collection it answers);
    // a stop requested ends it at once.
    std::function<std::vector<LocalMediaCollection>(std::stop_token)> deviceSongs;
    // Recognises a stored recording; blocks, and hands the answer to the
    // delegate's onResult on the main thread before returning.
    std::function<void(const std::string& path, std::weak_ptr<RecorderDelegate> delegate)> recognizeLocalData;
    // Screens of other areas, made and configured, ready to push.
    std::function<Screen(const std::string& artist, const std::string& md5sum)> artistPage;
    std::function<Screen(const std::string& md5sum)> similarSongs;

    static LibraryServices& shared();
};
