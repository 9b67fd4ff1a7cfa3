#pragma once

#include <memory>
#include <string>

#include "platform/ui/View.h"

class DownloadFailureNotice;

namespace discovery {

// Hands a song to the download manager unless it knows it already, and
// tells the user over the view where the song stands. A song not yet known
// is started (with the "song_download" event and the usage statistic "8");
// one already downloaded or on its way is never queued twice. With
// resumeStopped a stopped or paused download is resumed instead. The page
// keeps notice, through which a failure of what it started is said over view.
void downloadSong(const std::string& md5sum, const std::string& title, const std::string& artist,
                  bool resumeStopped, const std::shared_ptr<platform::View>& view,
                  std::shared_ptr<DownloadFailureNotice>& notice);

// "artist-title", a line break, and the localized "label_add_to_download".
std::string addedToDownloadsText(const std::string& artist, const std::string& title);

}  // namespace discovery
