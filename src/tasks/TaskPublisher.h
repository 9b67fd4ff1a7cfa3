#pragma once

#include "platform/foundation/Clock.h"

#include <functional>
#include <optional>
#include <string>

#include "services/AppServices.h"

// The one request both composers publish a task with (sns/ask/add_ask) and
// how its answer reads.
class TaskPublisher {
public:
    struct Outcome {
        // Unreadable (no JSON object came back) and TransportFailure leave
        // unknown whether the task was published.
        enum class Kind { Published, NoData, Refused, Unreadable, TransportFailure };
        bool answerLost() const { return kind == Kind::Unreadable || kind == Kind::TransportFailure; }
        Kind kind = Kind::Refused;
        std::string taskID;        // Published: data's "aid"
        std::string errorMessage;  // TransportFailure: the error's own description
    };
    using Completion = std::function<void(const Outcome&)>;

    TaskPublisher() = delete;

    // Sends the request (from any thread); the completion runs on the main queue.
    static void publish(const std::optional<SignedInUser>& user, const std::string& text, long duration, int type,
                        const std::string& recordID, Completion completion);
    // How an answer of add_ask reads.
    static Outcome read(const std::string& bytes);

    // After a lost answer: the user's newest tasks, read again, say whether
    // the task arrived. `read` false when the list did not come; `taskID`
    // the newest of the user's tasks with exactly this text posted since
    // `sentAt` (the main loop's time when the send began), empty when none.
    // The same words asked before are not taken for this send.
    struct Lookup {
        bool read = false;
        std::string taskID;
    };
    static void lookFor(const std::optional<SignedInUser>& user, const std::string& text, platform::TimePoint sentAt,
                        std::function<void(const Lookup&)> completion);
    // Whether a task posted at `postTime` (the service's seconds since 1970)
    // may be the one sent `sinceSent` seconds before the service said it was
    // `answeredAt`. Without the service's time, or the task's, any may be.
    static bool postedSince(const std::optional<std::string>& postTime, std::optional<double> answeredAt,
                            double sinceSent);
};
