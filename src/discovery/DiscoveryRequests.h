#pragma once

#include <memory>
#include <string>

#include "platform/ui/View.h"

class Track;

// Small pieces the discovery screens share.
namespace discovery {

constexpr const char* kShowMusicPlayerNotification = "kNotificationShowMusicPlayer";

// The "lang" value of the chart requests: "zh" for "zh-Hans", otherwise the
// user's language code unchanged.
std::string chartLanguage();
// A localized text.
std::string text(const std::string& key);
// The one-second text overlay over the view.
void toast(const std::string& message, const std::shared_ptr<platform::View>& view);
// A song to open from a list: no addresses, offset 0, empty feed id, collectable.
std::shared_ptr<Track> makeTrack(const std::string& title, const std::string& artist, const std::string& md5sum,
                                 const std::string& source);
// A request answered by a cancellation is no failure to show.
bool isCancellation(long code);

}  // namespace discovery
