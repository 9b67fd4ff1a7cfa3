#pragma once

#include <cstddef>
#include <memory>
#include <mutex>
#include <optional>
#include <string>

#include "recognition/VLRecognitionSettings.h"

class HttpZorvekClient;

// The service session of one manual run with a network.
class VLManualRecognizer {
public:
    explicit VLManualRecognizer(VLRecognitionSettings::ClientMaker maker = VLRecognitionSettings::defaultClientMaker());
    ~VLManualRecognizer();
    VLManualRecognizer(const VLManualRecognizer&) = delete;
    VLManualRecognizer& operator=(const VLManualRecognizer&) = delete;

    // Makes the client (manual access key, quality for the network type, the
    // service's address) and starts its session, flagged as beginning with a
    // pre-roll header. Once; later calls do nothing.
    void startManualRecognize();
    // Queues audio; never blocks. true once the session has its answer, and
    // also when there is no client (nothing more can be sent).
    bool doRecognizeWithBuffer(const void* bytes, std::size_t length, bool isHeader);
    // Blocks until the session has ended.
    void stopManualRecognize();
    // Cancels the session and drops the client.
    void cancelManualRecognize();
    // The session's answer (nullopt without one).
    std::optional<std::string> getResult();

    // The client of the session, nullptr before the start and after a cancel.
    std::shared_ptr<HttpZorvekClient> client() const;

private:
    VLRecognitionSettings::ClientMaker maker_;
    mutable std::mutex mutex_;
    bool started_ = false;
    std::shared_ptr<HttpZorvekClient> client_;
};
