#pragma once

#include <memory>
#include <optional>
#include <string>

#include <nlohmann/json.hpp>

class Track;

// What the home screen makes of one answer text of the recognition engine:
// an error answer (by the engine's one rule, isFailedAnswer), an empty song
// list, one song, several, JSON that is not an array, or an answer that
// could not be read at all: no JSON within the bounds every answer is held
// to, or one the engine refused as too long (its failure code says so). An
// unreadable answer is not "nothing found", and is said as what it is.
class HomeAnswer {
public:
    enum class Kind { Error, Empty, One, Many, NotAnArray, Unreadable };

    static constexpr const char* kTrackSource = "src_history";

    static HomeAnswer classify(const std::string& text);

    Kind kind() const { return kind_; }
    // The analytics event of an error answer's code; nullopt when the error
    // answer holds no object to read a code from.
    const std::optional<std::string>& errorEvent() const { return errorEvent_; }
    // The parsed array with nulls replaced by empty texts (empty otherwise).
    const nlohmann::json& songs() const { return songs_; }
    // The md5sum of the first song, when it is an object.
    std::optional<std::string> firstMd5sum() const;

    // "error_net", "error_timeout", "error_noresult" or "error_other".
    static std::string errorEventForCode(long code);

    // The song screen's track for the first song of an answer: title, artist,
    // the song id taken from the "image" value, offset from "play_offset".
    // nullptr unless the text is a non-empty array whose first element is an object.
    static std::shared_ptr<Track> firstTrack(const std::string& text);

    // A song object's length in seconds from its "duration" (milliseconds,
    // like "play_offset"); 0 when the answer does not say, or says something
    // no song is (not a number, not above 0, longer than a day).
    static constexpr const char* kDurationKey = "duration";
    static constexpr double kLongestSongSeconds = 24 * 3600;
    static double songLength(const nlohmann::json& song);

private:
    Kind kind_ = Kind::NotAnArray;
    std::optional<std::string> errorEvent_;
    nlohmann::json songs_ = nlohmann::json::array();
};
