/*
 * Sorts an engine answer text into a Kind. The failure test comes first, and the JSON's shape
 * decides the rest. firstTrack and songLength read the first song's fields into the song screen's
 * track, with nulls replaced before any field is read.
 */
#include "screens/home/HomeAnswer.h"

#include <cmath>

#include "common/DictionaryAccessors.h"
#include "common/NullReplacement.h"
#include "player/Track.h"
#include "recognition/FailedAnswer.h"
#include "platform/foundation/JsonLimits.h"

namespace {

// A bare value is accepted; anything unparsable comes back discarded.
nlohmann::json parse(const std::string& text) { return platform::parseUntrustedJson(text); }

}  // namespace

HomeAnswer HomeAnswer::classify(const std::string& text) {
    HomeAnswer answer;
    auto json = parse(text);
    // songs_ is filled before the failure test, so an error answer's code can be read from its
    // first element.
    if (json.is_array()) answer.songs_ = arrayByReplacingNullsWithBlanks(json);
    // Because the failure test runs before the shape checks, a failure answer that is a valid
    // one-element array is still Error, not One.
    if (isFailedAnswer(text)) {
        answer.kind_ = Kind::Error;
        if (!answer.songs_.empty() && answer.songs_[0].is_object()) {
            const long code = integerForKey(answer.songs_[0], "errorcode", 0);
            answer.errorEvent_ = errorEventForCode(code);
            // The refusal code is reported as Unreadable, but errorEvent_ stays set from the code
            // as well.
            if (code == kUnreadableAnswerCode) answer.kind_ = Kind::Unreadable;
        }
        return answer;
    }
    // Unparsable text is not an array, so testing is_discarded first keeps it from being
    // classified as NotAnArray.
    if (json.is_discarded()) answer.kind_ = Kind::Unreadable;
    else if (!json.is_array()) answer.kind_ = Kind::NotAnArray;
    else if (answer.songs_.empty()) answer.kind_ = Kind::Empty;
    else if (answer.songs_.size() == 1) answer.kind_ = Kind::One;
    else answer.kind_ = Kind::Many;
    return answer;
}

std::optional<std::string> HomeAnswer::firstMd5sum() const {
    if (songs_.empty() || !songs_[0].is_object()) return std::nullopt;
    return stringForKey(songs_[0], "md5sum");
}

std::string HomeAnswer::errorEventForCode(long code) {
    // Example: code 30002 gives "error_timeout". Any code not listed, including the 0 used when
    // errorcode is absent, gives "error_other".
    switch (code) {
        case 10003:
        case 10004:
        case 10005:
        case 20001:
            return "error_net";
        case 30002:
            return "error_timeout";
        case 10002:
            return "error_noresult";
        default:
            return "error_other";
    }
}

std::shared_ptr<Track> HomeAnswer::firstTrack(const std::string& text) {
    auto json = parse(text);
    if (!json.is_array() || json.empty()) return nullptr;
    auto songs = arrayByReplacingNullsWithBlanks(json);
    const auto& song = songs[0];
    if (!song.is_object()) return nullptr;
    auto track = Track::create(nameForKey(song, "name"), nameForKey(song, "artist_name"),
                               stringForKey(song, "image"), std::nullopt, std::nullopt,
                               floatForKey(song, "play_offset", 0), std::string(kTrackSource), std::string(), true);
    track->setAlbum(nameForKey(song, "album"));
    track->setLength(songLength(song));
    return track;
}

double HomeAnswer::songLength(const nlohmann::json& song) {
    if (!song.is_object()) return 0;
    // Example: 215000 milliseconds gives 215 seconds. NaN, 0, negative values or anything over
    // 86400 seconds give 0.
    const double seconds = double(floatForKey(song, kDurationKey, 0)) / 1000;
    if (!std::isfinite(seconds) || seconds <= 0 || seconds > kLongestSongSeconds) return 0;
    return seconds;
}
