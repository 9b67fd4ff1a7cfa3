#pragma once

#include <atomic>
#include <cmath>
#include <cstdint>
#include <fstream>
#include <functional>
#include <future>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <thread>
#include <utility>
#include <vector>

#include <gtest/gtest.h>

#include "SessionTestSupport.h"
#include "platform/audio/AudioDevices.h"
#include "platform/audio/AudioSession.h"
#include "platform/audio/ManualCaptureSource.h"
#include "platform/dispatch/DispatchQueue.h"
#include "platform/foundation/Directories.h"
#include "platform/foundation/Settings.h"
#include "recognition/AutoRecorderDelegate.h"
#include "recognition/RecordSingleton.h"
#include "recognition/RecorderDelegate.h"
#include "recognition/VLAutoRecognizer.h"
#include "recognition/VLRecorderManager.h"

namespace enginetest {

constexpr std::size_t kChunk = 1000;
constexpr std::size_t kChunkSamples = 500;

// Whether chunk k (1-based) of the coded test signal is loud: an irregular
// pattern, so a lost, repeated or swapped chunk shows in the decoded audio.
inline bool loudChunk(std::size_t k) { return ((k * 2654435761u) >> 11) & 1u; }

// Chunk k of the coded signal: a 440 Hz tone (continuous phase) or silence.
inline std::string codedChunk(std::size_t k) {
    std::string pcm(kChunk, '\0');
    if (!loudChunk(k)) return pcm;
    for (std::size_t i = 0; i < kChunkSamples; ++i) {
        std::size_t sample = (k - 1) * kChunkSamples + i;
        auto s = static_cast<int16_t>(std::lround(8000.0 * std::sin(2 * M_PI * 440.0 * double(sample) / 8000.0)));
        pcm[2 * i] = static_cast<char>(s & 0xff);
        pcm[2 * i + 1] = static_cast<char>((s >> 8) & 0xff);
    }
    return pcm;
}

inline std::string codedChunks(std::size_t first, std::size_t last) {
    std::string pcm;
    for (std::size_t k = first; k <= last; ++k) pcm += codedChunk(k);
    return pcm;
}

// Which chunks the decoded audio holds: the first decoded chunk is compared
// with chunk `first` of the coded signal, and so on; returns the index of the
// first decoded chunk that does not match (or the count when all match).
// Speex delays its output a little, so only the middle of each chunk counts.
inline std::size_t matchingChunks(const std::string& decoded, std::size_t first) {
    const std::size_t chunks = decoded.size() / kChunk;
    for (std::size_t i = 0; i < chunks; ++i) {
        // Skip the last chunk that only part-decoded frames reach.
        if ((i + 1) * kChunk > decoded.size()) break;
        double level = sessiontest::rms(decoded, i * kChunkSamples + 200, i * kChunkSamples + 450);
        bool loud = loudChunk(first + i);
        if (loud ? level < 2000 : level > 500) return i;
    }
    return chunks;
}

// Byte-for-byte equality that reports sizes and the first difference
// instead of printing audio.
inline ::testing::AssertionResult sameAudio(const std::string& actual, const std::string& expected) {
    if (actual == expected) return ::testing::AssertionSuccess();
    std::size_t i = 0;
    while (i < actual.size() && i < expected.size() && actual[i] == expected[i]) ++i;
    return ::testing::AssertionFailure() << actual.size() << " bytes against " << expected.size()
                                         << " expected; first difference at byte " << i << " (chunk " << i / kChunk
                                         << ")";
}

// A mono 8 kHz 16-bit WAV file holding pcm.
inline bool writeWav(const std::filesystem::path& path, const std::string& pcm) {
    std::ofstream out(path, std::ios::binary);
    auto u32 = [&out](std::uint32_t v) { for (int i = 0; i < 4; ++i) out.put(static_cast<char>((v >> (8 * i)) & 0xff)); };
    auto u16 = [&out](std::uint16_t v) { out.put(static_cast<char>(v & 0xff)); out.put(static_cast<char>(v >> 8)); };
    out.write("RIFF", 4); u32(36 + static_cast<std::uint32_t>(pcm.size())); out.write("WAVE", 4);
    out.write("fmt ", 4); u32(16); u16(1); u16(1); u32(8000); u32(16000); u16(2); u16(16);
    out.write("data", 4); u32(static_cast<std::uint32_t>(pcm.size()));
    out.write(pcm.data(), static_cast<std::streamsize>(pcm.size()));
    return static_cast<bool>(out);
}

// Records what the engine tells its listeners, and on which thread.
class Listener : public RecorderDelegate, public AutoRecorderDelegate {
public:
    explicit Listener(std::thread::id mainThread) : mainThread_(mainThread) {}

    void onError(const std::string& message) override {
        std::lock_guard guard(mutex_);
        errors.push_back(message);
    }
    void onResult(const std::optional<std::string>& answer) override {
        std::lock_guard guard(mutex_);
        results.push_back(answer);
        resultsOnMain.push_back(std::this_thread::get_id() == mainThread_);
    }
    void onSaveFile(const std::string& fileName, bool insertIntoHistory) override {
        std::lock_guard guard(mutex_);
        saved.emplace_back(fileName, insertIntoHistory);
        savedOnMain.push_back(std::this_thread::get_id() == mainThread_);
    }
    void onAutoRecorderResult(const std::optional<std::string>& answer) override {
        std::lock_guard guard(mutex_);
        autoResults.push_back(answer);
        auto queue = autoQueue.lock();
        autoOnQueue.push_back(queue && queue->isCurrent());
    }

    std::size_t resultCount() const { std::lock_guard guard(mutex_); return results.size(); }
    std::size_t savedCount() const { std::lock_guard guard(mutex_); return saved.size(); }
    std::size_t autoCount() const { std::lock_guard guard(mutex_); return autoResults.size(); }

    mutable std::mutex mutex_;
    std::thread::id mainThread_;
    std::weak_ptr<platform::DispatchQueue> autoQueue;
    std::vector<std::string> errors;
    std::vector<std::optional<std::string>> results;
    std::vector<bool> resultsOnMain;
    std::vector<std::pair<std::string, bool>> saved;
    std::vector<bool> savedOnMain;
    std::vector<std::optional<std::string>> autoResults;
    std::vector<bool> autoOnQueue;
};

// An engine on a stepped microphone, talking to a stand-in service through
// the application's own settings.
class EngineTest : public sessiontest::SessionTest {
protected:
    void SetUp() override {
        SessionTest::SetUp();
        platform::AudioSession::sharedInstance().reset();
        platform::AudioDevices::shared().setCaptureMaker([this] { return mic; });
        platform::Settings::shared().set("service.recognition", server->baseUrl());
        manager->setDelegate(listener);
        manager->setAutoDelegate(listener);
    }
    void TearDown() override {
        // The engine goes first, so nothing is left holding the microphone.
        if (manager) {
            manager->stopAutoRecognize();
            if (auto recognizer = manager->autoClient()) recognizer->waitUntilFinished();
            manager->cancelManualRecognize();
            manager->stopRecord();
            manager.reset();
        }
        ASSERT_FALSE(RecordSingleton::getInstance()->isRecording());
        platform::AudioDevices::shared().reset();
        platform::AudioSession::sharedInstance().reset();
        SessionTest::TearDown();
    }

    // The high-priority global queue, where the listening screen calls the
    // engine; returns when the call is done.
    void onHighQueue(const std::function<void()>& block) {
        auto done = std::make_shared<std::promise<void>>();
        auto finished = done->get_future();
        platform::DispatchQueue::global(platform::DispatchQueue::Priority::High)->async([block, done] {
            block();
            done->set_value();
        });
        finished.wait();
    }

    std::string readDocument(const std::string& name) {
        std::ifstream in(platform::Directories::standard().documents() / name, std::ios::binary);
        return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
    }

    // Pushes coded chunks first..last through the microphone.
    void pushCoded(std::size_t first, std::size_t last) {
        for (std::size_t k = first; k <= last; ++k) mic->pushChunk(codedChunk(k));
    }

    std::shared_ptr<platform::ManualCaptureSource> mic = std::make_shared<platform::ManualCaptureSource>();
    std::shared_ptr<Listener> listener = std::make_shared<Listener>(std::this_thread::get_id());
    std::shared_ptr<VLRecorderManager> manager = VLRecorderManager::create();
};

}  // namespace enginetest
