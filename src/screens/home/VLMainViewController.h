#pragma once

#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <vector>

#include "platform/dispatch/DispatchQueue.h"
#include "platform/foundation/NotificationCenter.h"
#include "platform/foundation/Timer.h"
#include "platform/ui/Button.h"
#include "platform/ui/ImageView.h"
#include "platform/ui/Label.h"
#include "platform/ui/Switch.h"
#include "platform/ui/ViewController.h"
#include "recognition/AutoRecorderDelegate.h"
#include "recognition/RecorderDelegate.h"
#include "screens/home/AutoResultMemory.h"
#include "services/HistoryViewDelegate.h"
#include "screens/home/HomeRecordState.h"
#include "screens/home/HomeRoutes.h"
#include "kit/TabShellDelegates.h"

class AutoResultCard;
class NoResultPanel;
class RecordAnimationView;
class RecorderView;
class Track;
class VLRecorderManager;

// The home tab: the listen button and everything around one manual
// recognition (its states, its four timers, the listening look), the answer
// side (song screen, candidates, no-result panel, history rows), and
// automatic listening with its countdown, result cards and notifications.
//
// Threads: views and timers on the main thread. The capture is started and
// stopped on "velmo.recorder"; manual runs are started, stopped and
// cancelled on one serial queue of their own, so a cancel can never overtake
// the start of the next run. The capture's start and stop blocks apply the
// screen's latest wish, not the one they were queued with, and write the
// state under the same lock, so blocks that run late change nothing newer.
class VLMainViewController : public platform::ViewController,
                             public TabSearchDelegate,
                             public RecorderDelegate,
                             public AutoRecorderDelegate,
                             public HistoryViewDelegate {
public:
    static constexpr double kListenButtonSize = 124;
    static constexpr double kTopBarHeight = 64;
    static constexpr double kVolumeInterval = 0.07;
    static constexpr int kAutoRecorderSeconds = 1799;
    static constexpr const char* kPageName = "mainPage";
    static constexpr const char* kAutoRotateAnimationKey = "kAutoRecorderRotateAnimation";
    static constexpr const char* kWifiOnlyKey = "WiFi_auto_search";
    static constexpr const char* kAutoBadgeKey = "kAutoSearchNotification";
    static constexpr const char* kAutoNewResultNotification = "kAutoRecorderNewResult";
    static constexpr const char* kShowMusicPlayerNotification = "kNotificationShowMusicPlayer";
    static constexpr const char* kTempRecordingName = "temp.caf";
    static constexpr const char* kManualQueueLabel = "velmo.recorder.manual";
    static constexpr const char* kRecorderQueueLabel = "velmo.recorder";

    // Driver tags.
    static constexpr int kListenButtonTag = 7101;
    static constexpr int kHistoryButtonTag = 7102;
    static constexpr int kSearchButtonTag = 7103;
    static constexpr int kAutoSwitchTag = 7104;
    static constexpr int kCancelButtonTag = 7105;
    static constexpr int kCoverTag = 7106;
    static constexpr int kAutoCardTag = 7107;

    explicit VLMainViewController(HomeRoutes routes = HomeRoutes::defaults());
    ~VLMainViewController() override;

    void setMainViewDelegate(std::weak_ptr<MainViewDelegate> delegate) { mainViewDelegate_ = std::move(delegate); }

    // TabSearchDelegate: the home tab touched again while shown.
    void didSearchButtonClicked() override { startOrstopRecord(); }
    // RecorderDelegate
    void onResult(const std::optional<std::string>& answer) override;
    void onSaveFile(const std::string& fileName, bool insertIntoHistory) override;
    void onError(const std::string& message) override;
    // AutoRecorderDelegate (on the automatic recogniser's queue)
    void onAutoRecorderResult(const std::optional<std::string>& answer) override;
    // HistoryViewDelegate
    void goSingleResult(const std::string& answer) override { showSingleResult(answer, false); }
    void goMultiResult(const std::string& answer) override { showMultiResult(answer); }

    // The listen button's action.
    void startOrstopRecord();
    void cancelMyRecgonize();
    void onHistoryButtonClicked();
    void onSearchButtonClicked();
    void onAutoRecorderSwitcherChanged();
    void didAutoResultClicked();

    void loadView() override;
    void viewDidLoad() override;
    void viewWillAppear(bool animated) override;
    void viewDidDisappear(bool animated) override;
    void enterBackGround();
    void enterForeignGround();

    // Minutes and seconds, "29:59".
    static std::string secondToTimeFormatStr(int seconds);

    // For tests and the driver.
    unsigned recordState() const { return recordState_.get(); }
    std::shared_ptr<VLRecorderManager> recorderManager() const { return mRecorderManager_; }
    // "minRecordTimer", "recordTimer", "searchTimer", "volumeTimer" or "autoRecorderTimer".
    bool isTimerPending(const std::string& name) const;
    bool isNoResultShown() const { return noResultShown_; }
    bool isListeningLookShown() const;
    bool isCaptureOn();
    int autoRecorderTimeRemain() const { return autoRecorderTimeRemain_; }
    const std::shared_ptr<platform::Switch>& autoRecorderSwitcher() const { return autoRecorderSwitcher_; }
    const std::shared_ptr<platform::Label>& autoRecorderSwitcherLabel() const { return autoRecorderSwitcherLabel_; }
    const std::shared_ptr<platform::View>& autoResultView() const { return autoResultView_; }
    const std::shared_ptr<platform::View>& autoRecorderNewResultIcon() const { return newResultDot_; }
    const std::shared_ptr<platform::ImageView>& autoRecorderRotateView() const { return autoRotateView_; }
    const std::vector<std::shared_ptr<AutoResultCard>>& autoResultViews() const { return autoResultViews_; }
    std::shared_ptr<Track> autoResultTrack() const { return autoResultTrack_; }
    const std::shared_ptr<NoResultPanel>& noResultPanel() const { return noResultPanel_; }
    const std::shared_ptr<platform::View>& topBar() const { return topBar_; }
    const std::shared_ptr<RecordAnimationView>& recordAnimationView() const { return recordAnimationView_; }
    const std::shared_ptr<RecorderView>& recorderView() const { return recorderView_; }
    // Returns once the engine calls queued so far have been made.
    void waitForQueuedEngineWork();
    // Applies the screen's capture wish as a block of the recorder queue does
    // when it runs; tests run one late, between two events of their choice.
    void reconcileCaptureNow() { reconcileCapture(); }
    // The serial queue that carries the engine's start, stop and cancel, in
    // the order the screen asked (tests hold it to interleave events).
    std::shared_ptr<platform::DispatchQueue> engineQueue() const { return manualQueue_; }

private:
    std::shared_ptr<VLMainViewController> self();
    std::weak_ptr<VLMainViewController> weakSelf();
    bool isZhHans() const;
    void buildListeningViews();
    void buildTopBar();
    void buildAutoRecorderViews();

    // Capture and runs.
    void ensureManager();
    void startRecorder();
    void stopRecorder(std::function<void()> thenOnMain = nullptr);
    void reconcileCapture();
    void startCaptureNowLocked();
    void startRecognize();
    void stopRecognize();
    void restoreAudio();
    void onManualQueue(std::function<void(VLMainViewController&, VLRecorderManager&)> block);
    void recordTimerAction();
    void searchTimerAction();
    void recordVolumeTimerAction();
    void startSearchPhase();
    bool endRunState();
    std::shared_ptr<platform::Timer> startTimer(double seconds, bool repeats,
                                                std::function<void(VLMainViewController&)> action);
    static void cancelTimer(std::shared_ptr<platform::Timer>& timer);

    // The two looks, and the listening animation's phases and level.
    void setupAnimationUI();
    void restoreUI();
    void startListeningAnimation();
    void showSearchingAnimation();
    void stopListeningAnimation();
    void feedListeningLevel(float level);

    // Answers.
    void showSingleResult(const std::string& answer, bool fromRecorder);
    void showMultiResult(const std::string& answer);
    void restoreRecordFileAsTempFile(const std::string& fileName);
    void showNoResult();
    void closeNoResult(std::function<void()> then);

    // Automatic listening.
    void switchAutoOn();
    void switchAutoOff();
    void autoRecorderTimerAction();
    void addAutoRotation();
    void removeAutoRotation();
    void notifyAutoRecorderNewResult();
    void showAutoResult(const std::string& md5sum, const std::string& title, const std::string& artist);
    void showAutoResultLocalNotification(const std::string& title, const std::string& artist);
    void updateAutoLabel(bool on);

    HomeRoutes routes_;
    std::weak_ptr<MainViewDelegate> mainViewDelegate_;

    std::shared_ptr<VLRecorderManager> mRecorderManager_;
    std::shared_ptr<platform::DispatchQueue> recordQueue_;
    std::shared_ptr<platform::DispatchQueue> manualQueue_;
    HomeRecordState recordState_;
    // Guards the capture's start and stop with the state writes that go with them.
    std::mutex captureMutex_;
    bool captureWanted_ = false;  // guarded by captureMutex_
    bool captureOn_ = false;      // guarded by captureMutex_

    std::shared_ptr<platform::Timer> minRecordTimer_;
    std::shared_ptr<platform::Timer> recordTimer_;
    std::shared_ptr<platform::Timer> searchTimer_;
    std::shared_ptr<platform::Timer> volumeTimer_;
    bool isRecording_ = false;
    // Whether the screen has a run under way whose answer it awaits (main thread).
    bool runActive_ = false;

    std::shared_ptr<RecorderView> recorderView_;                // the idle circles
    std::shared_ptr<RecordAnimationView> recordAnimationView_;  // the listening animation
    std::shared_ptr<platform::Button> listenButton_;
    std::shared_ptr<platform::ImageView> autoRotateView_;
    std::shared_ptr<platform::ImageView> hintImage_;
    std::shared_ptr<platform::View> topBar_;
    std::shared_ptr<platform::Button> historyButton_;
    std::shared_ptr<platform::View> newResultDot_;
    std::shared_ptr<platform::Button> searchButton_;

    std::shared_ptr<NoResultPanel> noResultPanel_;
    std::shared_ptr<platform::View> cover_;
    bool noResultShown_ = false;

    std::shared_ptr<platform::Switch> autoRecorderSwitcher_;
    std::shared_ptr<platform::Label> autoRecorderSwitcherLabel_;
    std::shared_ptr<platform::View> autoResultView_;
    std::shared_ptr<platform::Timer> autoRecorderTimer_;
    int autoRecorderTimeRemain_ = kAutoRecorderSeconds;
    AutoResultMemory autoRecorderResults_;
    std::vector<std::shared_ptr<AutoResultCard>> autoResultViews_;
    std::shared_ptr<Track> autoResultTrack_;

    std::vector<std::shared_ptr<platform::ObserverToken>> observers_;
};
