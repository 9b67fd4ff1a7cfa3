#pragma once

#include <memory>
#include <mutex>
#include <string>

typedef struct _GDBusConnection GDBusConnection;
typedef struct _GVariant GVariant;

namespace platform {

// The program as a media player on the desktop's session bus (MPRIS 2:
// org.mpris.MediaPlayer2 and org.mpris.MediaPlayer2.Player at
// /org/mpris/MediaPlayer2). Its song, state and position are the now-playing
// centre's, with a PropertiesChanged signal when the song or the state
// changes; the commands of media keys and desktop widgets are delivered on
// the main run loop as remote-control events. Seeking is not offered: the
// program has no remote seek command. Without a session bus it does nothing.
class MprisPlayer {
public:
    static constexpr const char* kBusName = "org.mpris.MediaPlayer2.zorvek";
    static constexpr const char* kPath = "/org/mpris/MediaPlayer2";

    static MprisPlayer& shared();

    // Appears on the bus now and on every later connection (idempotent).
    void start();
    // Called by the now-playing centre when its song or state changed.
    void nowPlayingChanged();

private:
    struct Export;
    MprisPlayer() = default;
    void exportOn(GDBusConnection* connection);
    void emitChanges(GDBusConnection* connection);
    static void requestName(GDBusConnection* connection, const std::string& name, bool fallback);

    std::mutex mutex_;
    bool started_ = false;
    std::shared_ptr<Export> export_;  // the bus thread's only
};

}  // namespace platform
