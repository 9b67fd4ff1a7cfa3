/*
 * Wraps one service client for a manual run. The first startManualRecognize makes and starts it.
 * Sends, stop, result and cancel work through a copy of the pointer taken under mutex_, so none of
 * them holds the lock while the client works.
 */
#include "recognition/VLManualRecognizer.h"

#include <utility>

#include "recognition/HttpZorvekClient.h"
#include "recognition/ZorvekRecorderUtils.h"

VLManualRecognizer::VLManualRecognizer(VLRecognitionSettings::ClientMaker maker) : maker_(std::move(maker)) {}

VLManualRecognizer::~VLManualRecognizer() = default;

void VLManualRecognizer::startManualRecognize() {
    std::shared_ptr<HttpZorvekClient> client;
    {
        std::lock_guard guard(mutex_);
        // started_ stays true after a cancel, so a cancelled recogniser never makes a second
        // client.
        if (started_) return;
        started_ = true;
        client_ = maker_(VLRecognitionSettings::manualAppKey(), ZorvekRecorderUtils::GetCompress(),
                         VLRecognitionSettings::serviceAddress());
        client = client_;
    }
    if (client) client->startRecognize(true);
}

bool VLManualRecognizer::doRecognizeWithBuffer(const void* bytes, std::size_t length, bool isHeader) {
    auto session = client();
    if (!session) return true;
    return session->doRecognize(bytes, length, isHeader);
}

void VLManualRecognizer::stopManualRecognize() {
    if (auto session = client()) session->stopRecognize();
}

void VLManualRecognizer::cancelManualRecognize() {
    std::shared_ptr<HttpZorvekClient> session;
    {
        std::lock_guard guard(mutex_);
        // After the exchange, client() returns nullptr, so later sends report true and stop and
        // getResult do nothing.
        session = std::exchange(client_, nullptr);
    }
    if (session) session->cancelRecognize();
}

std::optional<std::string> VLManualRecognizer::getResult() {
    auto session = client();
    return session ? session->getResult() : std::nullopt;
}

std::shared_ptr<HttpZorvekClient> VLManualRecognizer::client() const {
    std::lock_guard guard(mutex_);
    return client_;
}
