#pragma once

#include <atomic>
#include <cstddef>
#include <cstdint>
#include <memory>
#include <mutex>
#include <optional>
#include <string>

#include "recognition/AutoRecorderDelegate.h"
#include "recognition/HttpZorvekArray.h"
#include "recognition/RecorderDelegate.h"
#include "recognition/SingletonDelegate.h"
#include "recognition/VLAutoRecognizerDelegate.h"
#include "recognition/VLRecognitionSettings.h"

class Record;
class VLAutoRecognizer;
class VLManualRecognizer;

// The recognition engine front. While the listening screen shows it keeps
// the microphone open and the last 50 chunks (3.125 s) as pre-roll; over the
// service client it runs manual runs (streamed live, or only recorded to a
// file without a network), automatic listening, and recognitions of saved
// recordings.
//
// Threads: chunks arrive on the capture thread and are only copied, written
// to the run's file and queued there; manual start, stop and cancel are
// meant for a high-priority global queue. onResult comes on the main thread,
// onSaveFile on the main queue, onAutoRecorderResult on the automatic
// recogniser's queue.
class VLRecorderManager : public SingletonDelegate,
                          public VLAutoRecognizerDelegate,
                          public std::enable_shared_from_this<VLRecorderManager> {
public:
    static constexpr unsigned kModeManual = 0;
    static constexpr unsigned kModeAuto = 1;
    static constexpr unsigned kModeIdle = 2;
    static constexpr std::size_t kPreRollChunks = 50;
    // Saved recordings go to the service in slices of this size.
    static constexpr std::size_t kLocalSliceBytes = 1024;

    // Idle (mode 2). Always held by a shared_ptr: the recorder state and the
    // queues refer to it weakly.
    static std::shared_ptr<VLRecorderManager> create(
        VLRecognitionSettings::ClientMaker maker = VLRecognitionSettings::defaultClientMaker());
    struct Private {};
    VLRecorderManager(Private, VLRecognitionSettings::ClientMaker maker);
    // Ends automatic listening and a manual run without delivering, and closes
    // the microphone when this manager runs it.
    ~VLRecorderManager() override;
    VLRecorderManager(const VLRecorderManager&) = delete;
    VLRecorderManager& operator=(const VLRecorderManager&) = delete;

    // Opens the microphone and begins the pre-roll; nothing when some
    // manager's microphone already runs.
    void startRecord();
    // Closes this manager's microphone.
    void stopRecord();

    // Starts a manual run; hasNetwork false records to the file only.
    void startManualRecognize(bool hasNetwork);
    // Ends the manual run (once per run): the answer follows through onResult
    // on the main thread, the recording's name through onSaveFile.
    void stopManualRecognize();
    // Abandons the manual run; nothing is delivered.
    void cancelManualRecognize();

    void startAutoRecognize();
    // Returns at once; a session being stopped still delivers its answer.
    void stopAutoRecognize();

    // The input level, 0 (silence) to 1.
    float getAveragePower() const;

    // Recognises a saved recording (only the last path component is used, in
    // the documents directory) and delivers onResult on the main thread;
    // returns when that delivery is done. Blocks for the whole session: call
    // it off the main thread. Nothing happens when the file does not exist.
    void recognizeLocalData(const std::string& pathOrName);

    unsigned recType() const { return recType_.load(); }
    bool netAvaliable() const { return netAvaliable_.load(); }
    void setDelegate(std::weak_ptr<RecorderDelegate> delegate);
    void setAutoDelegate(std::weak_ptr<AutoRecorderDelegate> delegate);

    // The current run's recording file name ("" before the first run).
    std::string fileName() const;
    // Chunks held as pre-roll.
    std::size_t preRollChunks() const { return manualArr_.count(); }
    // For tests: the running recognisers (nullptr when none).
    std::shared_ptr<VLManualRecognizer> manualClient() const;
    std::shared_ptr<VLAutoRecognizer> autoClient() const;

    // SingletonDelegate
    void NotifyDataReceived(const std::uint8_t* bytes, std::size_t length, bool flag) override;
    void NotifyError(const std::string& message) override;
    // VLAutoRecognizerDelegate
    void onAutoResult(const std::optional<std::string>& answer) override;

private:
    // One manual run. Everything that finishes late (the blocking stop, the
    // answer, the capture thread's stop at the first answer) holds the run it
    // belongs to and acts only while that run is still the current one and
    // was not cancelled, so an old run can never touch a newer one.
    struct ManualRun {
        std::shared_ptr<VLManualRecognizer> recognizer;  // none without a network
        std::string fileName;
        bool network = false;
        std::atomic<bool> hasResult{false};
        std::atomic<bool> stopBegun{false};
        std::atomic<bool> canceled{false};
    };

    void push(const std::uint8_t* bytes, std::size_t length);
    void handleManualChunk(const std::uint8_t* bytes, std::size_t length);
    // Sends through the run's recogniser; true once it has its answer (false
    // when the run has none).
    static bool sendToManual(const ManualRun& run, const void* bytes, std::size_t length, bool isHeader);
    static void appendToRunFile(const ManualRun& run, const void* bytes, std::size_t length);
    void stopRun(const std::shared_ptr<ManualRun>& run);
    void finishManualRun(const std::shared_ptr<ManualRun>& run);
    void doResult(const std::optional<std::string>& answer);
    // controlMutex_ held: ends the run when it is still the current one.
    void releaseRunLocked(const std::shared_ptr<ManualRun>& run);
    void sendMessage(const std::string& fileName, bool insertIntoHistory);
    void cancelRun();
    std::shared_ptr<ManualRun> currentRun() const;
    void returnToIdleFrom(unsigned mode);
    std::shared_ptr<RecorderDelegate> recorderDelegate() const;

    const VLRecognitionSettings::ClientMaker maker_;
    std::atomic<unsigned> recType_{kModeIdle};

    mutable std::mutex recordMutex_;
    std::unique_ptr<Record> record_;

    HttpZorvekArray<std::string> manualArr_{kPreRollChunks + 1};
    std::atomic<bool> hasHeader_{false};
    std::atomic<bool> netAvaliable_{false};

    // Orders start, stop and cancel of manual runs and the switch to
    // automatic listening; held only briefly (never across a blocking stop).
    std::mutex controlMutex_;
    mutable std::mutex manualMutex_;  // the lock on the current run
    std::shared_ptr<ManualRun> run_;   // from a manual start until its release

    mutable std::mutex autoMutex_;
    std::shared_ptr<VLAutoRecognizer> autoClient_;

    mutable std::mutex stateMutex_;  // guards the fields below
    std::string mFileName_;
    std::string errorStr_;
    std::weak_ptr<RecorderDelegate> delegate_;
    std::weak_ptr<AutoRecorderDelegate> autoDelegate_;
};
