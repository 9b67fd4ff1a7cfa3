/*
 * Builds MPRIS property values from NowPlayingInfoCenter, each call returning a new floating
 * GVariant. Metadata carries a track id derived from the title, artist and album, so an unchanged
 * song yields equal metadata. Artwork bytes are written once to a content-named cache file and
 * given as a file URI. rootProperty and playerProperty map property names to values and return
 * nullptr for any other name; introspectionXml declares the interfaces MprisPlayer registers.
 */
#include "platform/services/MprisProperties.h"

#include <gio/gio.h>

#include <cstdint>
#include <filesystem>

#include "platform/foundation/Crypto.h"
#include "platform/foundation/Directories.h"
#include "platform/foundation/Files.h"
#include "platform/services/DesktopNotifications.h"
#include "platform/services/NowPlayingInfoCenter.h"

namespace platform {

namespace {

// The object path MPRIS defines for the case where there is no current track.
constexpr const char* kNoTrack = "/org/mpris/MediaPlayer2/TrackList/NoTrack";

// Truncates toward zero: 2.5 s gives 2500000, while zero, negative and NaN give 0.
std::int64_t microseconds(double seconds) { return seconds > 0 ? std::int64_t(seconds * 1e6) : 0; }

// The artwork as a file of the program's own under the caches, named by its
// content, so the desktop can show it from a file address.
std::string artworkAddress(const std::string& bytes) {
    // With no artwork there is no file and no mpris:artUrl entry.
    if (bytes.empty()) return "";
    auto dir = Directories::standard().caches() / "NowPlaying";
    auto path = dir / (md5Hex(bytes) + ".img");
    std::error_code ec;
    // A file named by the MD5 of the bytes already holds them, so the same artwork is written only
    // once; a failed write yields no address.
    if (!std::filesystem::exists(path, ec)) {
        std::filesystem::create_directories(dir, ec);
        if (!writeFileAtomically(path, bytes)) return "";
    }
    // A failed URI conversion also yields an empty address.
    gchar* uri = g_filename_to_uri(path.c_str(), nullptr, nullptr);
    std::string address = uri ? uri : "";
    g_free(uri);
    return address;
}

// An empty list gives the empty string array used for the supported schemes and types.
GVariant* strings(std::initializer_list<const char*> items) {
    GVariantBuilder builder;
    g_variant_builder_init(&builder, G_VARIANT_TYPE("as"));
    for (const char* item : items) g_variant_builder_add(&builder, "s", item);
    return g_variant_builder_end(&builder);
}

}  // namespace

GVariant* MprisProperties::metadata() {
    auto& center = NowPlayingInfoCenter::defaultCenter();
    auto info = center.nowPlayingInfo();
    GVariantBuilder builder;
    g_variant_builder_init(&builder, G_VARIANT_TYPE("a{sv}"));
    // Without a song, the metadata holds only the no-track id.
    if (!info) {
        g_variant_builder_add(&builder, "{sv}", "mpris:trackid", g_variant_new_object_path(kNoTrack));
        return g_variant_builder_end(&builder);
    }
    // The newline separators keep title "ab" with artist "c" apart from title "a" with artist
    // "bc"; hex digits keep the path element valid.
    std::string trackId = "/com/zorvek/track/" + md5Hex(info->title + '\n' + info->artist + '\n' + info->albumTitle);
    g_variant_builder_add(&builder, "{sv}", "mpris:trackid", g_variant_new_object_path(trackId.c_str()));
    g_variant_builder_add(&builder, "{sv}", "xesam:title", g_variant_new_string(info->title.c_str()));
    const char* artist = info->artist.c_str();
    // xesam:artist is a string list, here holding one name.
    g_variant_builder_add(&builder, "{sv}", "xesam:artist", g_variant_new_strv(&artist, 1));
    g_variant_builder_add(&builder, "{sv}", "xesam:album", g_variant_new_string(info->albumTitle.c_str()));
    // A zero length, as after clear, leaves mpris:length out.
    if (double length = center.durationSeconds(); length > 0)
        g_variant_builder_add(&builder, "{sv}", "mpris:length", g_variant_new_int64(microseconds(length)));
    if (auto art = artworkAddress(info->artworkData); !art.empty())
        g_variant_builder_add(&builder, "{sv}", "mpris:artUrl", g_variant_new_string(art.c_str()));
    return g_variant_builder_end(&builder);
}

GVariant* MprisProperties::playbackStatus() {
    switch (NowPlayingInfoCenter::defaultCenter().playbackState()) {
        case PlaybackState::Playing: return g_variant_new_string("Playing");
        case PlaybackState::Paused: return g_variant_new_string("Paused");
        case PlaybackState::Stopped: break;
    }
    // Reached for Stopped and for any value the switch does not list.
    return g_variant_new_string("Stopped");
}

GVariant* MprisProperties::rootProperty(const std::string& name) {
    // Raise and Quit are answered without effect, so the player reports that it can do neither.
    if (name == "CanQuit" || name == "CanRaise" || name == "HasTrackList") return g_variant_new_boolean(FALSE);
    if (name == "Identity") return g_variant_new_string(DesktopNotifications::applicationName().c_str());
    if (name == "SupportedUriSchemes" || name == "SupportedMimeTypes") return strings({});
    return nullptr;
}

GVariant* MprisProperties::playerProperty(const std::string& name) {
    if (name == "PlaybackStatus") return playbackStatus();
    if (name == "Metadata") return metadata();
    // Position is read when requested and never announced: 61.25 s gives 61250000.
    if (name == "Position")
        return g_variant_new_int64(microseconds(NowPlayingInfoCenter::defaultCenter().elapsedSeconds()));
    if (name == "Rate" || name == "MinimumRate" || name == "MaximumRate" || name == "Volume")
        return g_variant_new_double(1.0);
    if (name == "CanGoNext" || name == "CanGoPrevious" || name == "CanPlay" || name == "CanPause" ||
        name == "CanControl")
        return g_variant_new_boolean(TRUE);
    // Seek and SetPosition do nothing, so seeking is reported as unavailable.
    if (name == "CanSeek") return g_variant_new_boolean(FALSE);
    // Unknown names give nullptr, which the bus handler turns into an error.
    return nullptr;
}

const char* MprisProperties::introspectionXml() {
    // The Player interface lists Seek, SetPosition and OpenUri, which the call handler answers
    // without acting; every property is read-only.
    return "<node>"
           "<interface name='org.mpris.MediaPlayer2'>"
           "<method name='Raise'/><method name='Quit'/>"
           "<property name='CanQuit' type='b' access='read'/>"
           "<property name='CanRaise' type='b' access='read'/>"
           "<property name='HasTrackList' type='b' access='read'/>"
           "<property name='Identity' type='s' access='read'/>"
           "<property name='SupportedUriSchemes' type='as' access='read'/>"
           "<property name='SupportedMimeTypes' type='as' access='read'/>"
           "</interface>"
           "<interface name='org.mpris.MediaPlayer2.Player'>"
           "<method name='Next'/><method name='Previous'/><method name='Pause'/><method name='PlayPause'/>"
           "<method name='Stop'/><method name='Play'/>"
           "<method name='Seek'><arg name='Offset' type='x' direction='in'/></method>"
           "<method name='SetPosition'><arg name='TrackId' type='o' direction='in'/>"
           "<arg name='Position' type='x' direction='in'/></method>"
           "<method name='OpenUri'><arg name='Uri' type='s' direction='in'/></method>"
           "<signal name='Seeked'><arg name='Position' type='x'/></signal>"
           "<property name='PlaybackStatus' type='s' access='read'/>"
           "<property name='Rate' type='d' access='read'/>"
           "<property name='Metadata' type='a{sv}' access='read'/>"
           "<property name='Volume' type='d' access='read'/>"
           "<property name='Position' type='x' access='read'/>"
           "<property name='MinimumRate' type='d' access='read'/>"
           "<property name='MaximumRate' type='d' access='read'/>"
           "<property name='CanGoNext' type='b' access='read'/>"
           "<property name='CanGoPrevious' type='b' access='read'/>"
           "<property name='CanPlay' type='b' access='read'/>"
           "<property name='CanPause' type='b' access='read'/>"
           "<property name='CanSeek' type='b' access='read'/>"
           "<property name='CanControl' type='b' access='read'/>"
           "</interface></node>";
}

}  // namespace platform
