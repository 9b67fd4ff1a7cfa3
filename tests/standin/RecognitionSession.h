#pragma once

#include <map>
#include <optional>
#include <string>
#include <vector>

namespace standin {

// One request of a recognition session as the service accepted it, its text
// fields deciphered.
struct RecognitionCommand {
    std::string cmd;  // "start", "resume" or "stop"
    int requestId = -1;
    std::map<std::string, std::string> fields;  // deciphered; "call_sig" as sent
    bool hasSample = false;
    std::size_t sampleBytes = 0;  // size of the audio part
    bool resend = false;          // same request_id as one already accepted
};

// What the service knows of one session, keyed by its sid.
struct RecognitionSession {
    std::string sid;
    std::string appKey;
    std::string compressQuality;
    std::vector<RecognitionCommand> commands;  // accepted requests, in arrival order
    std::string records;  // the encoded audio of every accepted resume, in order, once each
    std::string pcm;      // records decoded (320 bytes per record)
    std::size_t resumes = 0;  // accepted resumes, resends not counted
    std::size_t resends = 0;  // requests repeated with an accepted request_id
    std::size_t retriesAnswered = 0;  // resumes answered "retry" (not accepted)
    bool stopReceived = false;
    std::optional<std::string> answer;  // the session's answer, once given
    std::size_t resultRequests = 0;     // long-polls received

    const RecognitionCommand* lastOf(const std::string& cmd) const {
        for (auto it = commands.rbegin(); it != commands.rend(); ++it)
            if (it->cmd == cmd) return &*it;
        return nullptr;
    }
};

}  // namespace standin
