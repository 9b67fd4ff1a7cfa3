#pragma once

#include <atomic>
#include <cstddef>
#include <cstdint>
#include <deque>
#include <memory>
#include <mutex>
#include <optional>
#include <string>

#include "recognition/AutoRecorderDelegate.h"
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
// Which thread owns what:
// - Any thread may open and close the microphone (startRecord, stopRecord:
//   the listening screen does it on its recorder queue, and on the main
//   thread at a tap) while the main thread reads the level (getAveragePower).
//   Opening and closing are serialised by micMutex_, which is held across
//   the capture's blocking stop; the level reader only takes recordMutex_,
//   which guards the record_ pointer alone and is never held across a stop,
//   so the main thread never waits for a capture to close. The level is read
//   through its own reference, so a close meanwhile cannot free it under the
//   reader. Never call startRecord or stopRecord from the capture thread.
// - Answers (onResult) and file names (onSaveFile) are delivered on the main
//   thread.
// - The capture thread hands over chunks: it copies them into the pre-roll or
//   the run's file and queue. A run's hasResult is its alone.
// - Manual start, stop and cancel are meant for a high-priority global queue,
//   where the blocking end of a run's session also waits.
// - onAutoRecorderResult comes on the automatic recogniser's queue.
// Everything more than one of them reaches (the mode, the current run, the
// automatic recogniser, the pre-roll, the file name, the pending capture error
// and the delegates) is guarded by mutex_. It is held only briefly: never
// across a blocking stop, a wait for the main thread or a delegate call. A
// run's cancel flag is atomic because the answer's delivery checks it on the
// main thread after the lock is let go.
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

    unsigned recType() const;
    bool netAvaliable() const;
    void setDelegate(std::weak_ptr<RecorderDelegate> delegate);
    void setAutoDelegate(std::weak_ptr<AutoRecorderDelegate> delegate);

    // The current run's recording file name ("" before the first run).
    std::string fileName() const;
    // Chunks held as pre-roll.
    std::size_t preRollChunks() const;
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
        bool hasResult = false;  // capture thread only
        bool stopBegun = false;  // mutex_ held
        std::atomic<bool> canceled{false};
    };

    // mutex_ held: keeps the chunk as pre-roll, dropping the oldest past 50.
    void keepPreRollLocked(const std::uint8_t* bytes, std::size_t length);
    // header is the pre-roll taken for the run's first chunk, nullopt for the
    // chunks after it.
    void handleManualChunk(const std::shared_ptr<ManualRun>& run, std::optional<std::deque<std::string>> header,
                           const std::uint8_t* bytes, std::size_t length);
    // Sends through the run's recogniser; true once it has its answer (false
    // when the run has none).
    static bool sendToManual(const ManualRun& run, const void* bytes, std::size_t length, bool isHeader);
    static void appendToRunFile(const ManualRun& run, const void* bytes, std::size_t length);
    // mutex_ held: begins a run unless the microphone is off or a run goes on.
    void beginRunLocked(bool hasNetwork);
    void stopRun(const std::shared_ptr<ManualRun>& run);
    void finishManualRun(const std::shared_ptr<ManualRun>& run);
    void doResult(const std::optional<std::string>& answer);
    // mutex_ held: ends the run when it is still the current one.
    void releaseRunLocked(const std::shared_ptr<ManualRun>& run);
    void sendMessage(const std::string& fileName, bool insertIntoHistory);
    // mutex_ held.
    void cancelRunLocked();
    std::shared_ptr<ManualRun> currentRun() const;
    // mutex_ held.
    void returnToIdleFromLocked(unsigned mode);
    std::shared_ptr<RecorderDelegate> recorderDelegate() const;

    const VLRecognitionSettings::ClientMaker maker_;

    std::mutex micMutex_;               // serialises startRecord and stopRecord
    mutable std::mutex recordMutex_;    // guards record_ (the pointer) only
    std::shared_ptr<Record> record_;    // the open microphone, or none

    mutable std::mutex mutex_;  // guards the fields below
    unsigned recType_ = kModeIdle;
    std::deque<std::string> preRoll_;
    bool hasHeader_ = false;  // chunks arrived as pre-roll since the last run took it
    bool netAvaliable_ = false;
    std::shared_ptr<ManualRun> run_;  // from a manual start until its release
    std::shared_ptr<VLAutoRecognizer> autoClient_;
    std::string mFileName_;
    std::string errorStr_;
    std::weak_ptr<RecorderDelegate> delegate_;
    std::weak_ptr<AutoRecorderDelegate> autoDelegate_;
};
