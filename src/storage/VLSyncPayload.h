#pragma once

#include <cstddef>
#include <optional>
#include <string>
#include <vector>

#include <nlohmann/json.hpp>

// The wire forms of the list synchronisation: the "data" field of push and
// delete requests, and the reading of the service's answers.
class VLSyncPayload {
public:
    struct PushEntry {
        std::string md5sum;
        std::string timestamp;
    };
    // One entry of a pull answer.
    struct PulledEntry {
        long long id = 0;
        std::string md5sum;
        std::string title;
        std::string artist;
        std::string timestamp;
    };

    // Compact JSON [{"md5sum":..,"timestamp":..},..] as padded URL-safe Base64.
    static std::string pushData(const std::vector<PushEntry>& entries);
    // Compact JSON ["md5sum",..] as padded URL-safe Base64.
    static std::string deleteData(const std::vector<std::string>& md5sums);
    static std::string encode(const nlohmann::json& value);

    // True only for a JSON object whose integer "status" is 1.
    static bool isAccepted(const std::string& bytes);
    // True only for a JSON object whose "status" is an integer other than 1:
    // the service read the request and said no. Any other answer that is
    // not an acceptance leaves open whether the request was carried out.
    static bool isRefused(const std::string& bytes);
    // The most entries one pull asks for ("count"), and so the most it keeps.
    static constexpr std::size_t kMostPulled = 100;

    // One answer of a pull: the entries it brought, how many elements its
    // list had (damaged ones too: a full page means the list goes on), and
    // the highest id among its entries (where the next page starts).
    struct PulledPage {
        std::vector<PulledEntry> entries;
        std::size_t listed = 0;
        long long highestID = 0;
    };
    // The entries of an accepted pull answer whose "data" is an array; nullopt
    // when the answer is not accepted. Elements that are not objects, and
    // entries without a positive id or a song id (1 to 64 bytes), are skipped; at most
    // kMostPulled entries are kept. An entry's texts (title, artist, ...) are
    // cut at a character to kLongestRecordName, as every record's names are.
    static std::optional<PulledPage> pulledEntries(const std::string& bytes);
    // The same for a recognition history, whose rows are ordered and dated by
    // their time: entries without a time in seconds are skipped as well.
    static std::optional<PulledPage> pulledHistoryEntries(const std::string& bytes);

private:
    static std::optional<PulledPage> readPulled(const std::string& bytes, bool needsTime);
};
