#pragma once

#include <functional>
#include <optional>
#include <string>

#include "services/AppServices.h"

// The one request both composers publish a task with (sns/ask/add_ask) and
// how its answer reads.
class TaskPublisher {
public:
    struct Outcome {
        enum class Kind { Published, NoData, Refused, TransportFailure };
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
};
