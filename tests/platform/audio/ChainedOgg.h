#pragma once

#include <gst/gst.h>

#include <cstdint>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>

#include "EncodedSong.h"
#include "OggPages.h"
#include "platform/audio/GstSupport.h"

namespace audiotest {

// A short song of one stream, encoded by GStreamer with the given encoder
// ("vorbisenc", "opusenc"): tenths of a second of tone. Empty when it
// could not be made.
// With streams > 1, one link of that many streams (a real file of the
// most streams a link may open).
inline std::string encodedOggSong(const std::filesystem::path& path, const std::string& encoder, int tenths,
                                  int streams = 1) {
    platform::gst::ensureInitialized();
    std::string description = "oggmux name=mux ! filesink name=out";
    for (int i = 0; i < streams; ++i)
        description += " audiotestsrc num-buffers=" + std::to_string(tenths) +
                       " samplesperbuffer=4800 ! audio/x-raw,rate=48000,channels=1 ! audioconvert ! " + encoder +
                       " ! mux.";
    return encodedByGst(path, description, 20);
}

// The song's pages with every serial number made the given one, their
// checksums written anew: the same song as another logical stream.
inline std::string withSerial(std::string song, std::uint32_t serial) {
    for (std::size_t at = 0, length; (length = oggPageLength(song, at)) > 0; at += length) {
        std::string page = song.substr(at, length);
        for (int i = 0; i < 4; ++i) {
            page[14 + i] = char((serial >> (8 * i)) & 0xff);
            page[22 + i] = 0;
        }
        const std::uint32_t crc = oggChecksum(page);
        for (int i = 0; i < 4; ++i) page[22 + i] = char((crc >> (8 * i)) & 0xff);
        song.replace(at, length, page);
    }
    return song;
}

// A chained file: the song `links` times, one link after another, each its
// own stream, as a radio recording or an album in one file holds them.
inline std::string chainOf(const std::string& song, int links) {
    std::string out;
    for (int i = 0; i < links; ++i) out += withSerial(song, 0x11a0000u + std::uint32_t(i));
    return out;
}

}  // namespace audiotest
