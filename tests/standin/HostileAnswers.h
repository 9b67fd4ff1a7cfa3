#pragma once

#include <cstdint>
#include <map>
#include <mutex>
#include <optional>
#include <string>

#include "standin/Answer.h"
#include "standin/LoggedRequest.h"

namespace standin {

// Hostile mode: every answer of every path comes back damaged, the same way
// for the same seed, path and request number. JSON answers get one of the
// mutations below at a node picked at random; other bodies (audio, images,
// lyrics) are cut, emptied, grown or given bytes that are not UTF-8;
// pictures and pages are swapped for hostile ones (HostilePictures.h,
// HostilePages.h): decompression bombs, deep or wide pages, cut files.
// Install with StandinServer::setAnswerMutator(std::ref(hostile)) or a
// lambda that calls mutate().
class HostileAnswers {
public:
    enum class Mutation {
        Null,            // a value becomes null
        WrongType,       // a value becomes another kind (text for number, ...)
        MissingKey,      // a key of an object goes
        ExtraKey,        // an object gains keys nobody asked for
        EmptyString,     // texts become empty
        HugeString,      // a value becomes a text of 256 KB
        DeepNesting,     // a value becomes 100 000 nested arrays
        ArrayForObject,  // an object becomes an array (of it, or empty)
        Truncated,       // the body is cut at a random byte
        InvalidUtf8,     // a text holds bytes that are not UTF-8
        HugeIds,         // numbers become 2^31, 2^53 + 1 or past 2^64, as numbers or texts
        Count,
    };
    static const char* name(Mutation mutation);

    // What is damaged: every answer, or only pictures and pages (the answers
    // that lead to them stay whole, so the screens showing them are reached).
    enum class Scope { Everything, PagesAndPictures };

    explicit HostileAnswers(std::uint64_t seed, Scope scope = Scope::Everything) : seed_(seed), scope_(scope) {}

    // From now on every JSON answer gets this one mutation (the place in
    // the answer is still picked at random).
    void only(Mutation mutation);

    // The damaged answer; the status stays.
    Answer mutate(const LoggedRequest& request, Answer answer);
    Answer operator()(const LoggedRequest& request, Answer answer) { return mutate(request, std::move(answer)); }

    // How many answers each mutation damaged so far.
    std::map<std::string, std::size_t> tally() const;

private:
    std::uint64_t seed_;
    Scope scope_;
    std::optional<Mutation> only_;
    mutable std::mutex mutex_;
    std::map<std::string, std::uint64_t> requestsPerPath_;
    std::map<std::string, std::size_t> tally_;
};

}  // namespace standin
