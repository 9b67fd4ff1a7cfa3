#pragma once

#include <memory>
#include <optional>
#include <string>
#include <vector>

#include <nlohmann/json.hpp>

#include "common/HttpUtils.h"
#include "common/VLMoreMenu.h"
#include "hall/CommentDelegate.h"
#include "hall/ShareContentDelegate.h"
#include "services/VelmoDownloadDelegate.h"
#include "platform/foundation/NotificationCenter.h"
#include "platform/foundation/Timer.h"
#include "platform/services/RemoteControlCenter.h"
#include "platform/ui/ActivityIndicator.h"
#include "platform/ui/Button.h"
#include "platform/ui/ImageView.h"
#include "platform/ui/Label.h"
#include "platform/ui/ScrollView.h"
#include "platform/ui/Slider.h"
#include "platform/ui/TableView.h"
#include "platform/ui/ViewController.h"
#include "player/LyricItem.h"
#include "player/LyricLoader.h"
#include "player/LyricShareView.h"
#include "player/LyricView.h"
#include "player/Track.h"
#include "player/VelmoPlayerDelegate.h"
#include "services/StoreLinkResolver.h"
#include "share/VLShareMenuDelegate.h"

class ActivityView;
class ArtistDetailView;
class SingleFeedView;
class ThirdPartView;
class VLShareMenu;
class VelmoPlayer;
struct ShellServices;

// The song screen: one song out of a play list, bound to the shared player,
// with every action on a found song. Two layouts, chosen once when the view
// is built by the first preferred language: the Chinese one (square cover,
// lyric, control panel; leaving it keeps the music playing) and the
// international one (framed cover, store button, count tiles, link rows,
// the artist's hot songs; leaving it stops the music).
class SingleResultViewController : public platform::ViewController,
                                   public VelmoPlayerDelegate,
                                   public LyricLoaderDelegate,
                                   public LyricShareViewDelegate,
                                   public VLMoreMenuDelegate,
                                   public VelmoDownloadDelegate,
                                   public VLShareMenuDelegate,
                                   public ShareContentDelegate,
                                   public CommentDelegate,
                                   public platform::TableViewDataSource,
                                   public platform::TableViewDelegate {
public:
    static constexpr const char* kPageName = "accuratePage";
    static constexpr const char* kArtistMusicPath = "apptest/v1.php/music/artist_music";
    static constexpr const char* kSongSnsPath = "apptest/v1.php/sns/onesong/get_song_sns_info";
    static constexpr const char* kFeedbackPath = "apptest/v1.php/feedback/onesong";
    static constexpr const char* kStoreHostSetting = "service.store_host";
    static constexpr const char* kCoverPlaceholder = "music_album_default1.jpg";
    static constexpr const char* kHotSongPlaceholder = "history_noresult_default@2x.jpg";
    static constexpr const char* kHotSongSource = "src_en_recommend";
    static constexpr const char* kUploadFavoriteNotification = "upload_favorite";
    static constexpr const char* kUpdateFavoriteNotification = "update_favorite";
    static constexpr double kChineseTitleWidth = 180;
    static constexpr double kInternationalTitleWidth = 220;
    static constexpr double kLyricFollowSeconds = 0.5;
    static constexpr std::size_t kLyricMinLines = 6;
    static constexpr std::size_t kMaxHotSongs = 5;
    static constexpr double kReportPanelHeight = 137;
    // Tags for the driver and scripts.
    enum Tag : int {
        kBackTag = 4101, kCopyTag, kMoreTag, kPlayTag, kPrevTag, kNextTag, kDownloadTag, kShareTag, kCollectTag,
        kReportTag, kStoreTag, kCoverMaskTag, kReportMaskTag, kTileTagBase = 4120, kRowTagBase = 4130
    };

    // --- openers: a new screen in its own navigation controller (bar
    // hidden), presented modally and animated from `presenter`.
    // The player's own track and list (the floating disc).
    static void presentSingle(const std::shared_ptr<platform::ViewController>& presenter, bool fromRecorder);
    static void presentSingleWithTrackList(const std::shared_ptr<platform::ViewController>& presenter,
                                           const std::shared_ptr<TrackList>& list, bool fromRecorder);
    static void presentSingleWithTrack(const std::shared_ptr<platform::ViewController>& presenter,
                                       const std::shared_ptr<Track>& track, bool fromRecorder);
    // Lets the tab shell open this screen for "kNotificationShowMusicPlayer"
    // (fromRecorder NO) and for a tap on the floating disc (YES).
    static void installInto(ShellServices& services);

    SingleResultViewController();
    ~SingleResultViewController() override;

    // --- inputs, set before the view is built
    const std::shared_ptr<Track>& curTrack() const { return curTrack_; }
    void setCurTrack(std::shared_ptr<Track> track) { curTrack_ = std::move(track); }
    const std::shared_ptr<TrackList>& trackList() const { return trackList_; }
    void setTrackList(std::shared_ptr<TrackList> list) { trackList_ = std::move(list); }
    bool fromRecorder() const { return fromRecorder_; }
    void setFromRecorder(bool fromRecorder) { fromRecorder_ = fromRecorder; }
    // Opened from the floating disc: the song is the player's, so the lyric
    // follows the player's own progress, never an estimate of the room's music.
    bool openedFromPlayer() const { return openedFromPlayer_; }
    void setOpenedFromPlayer(bool fromPlayer) { openedFromPlayer_ = fromPlayer; }

    // --- state the tests and the driver read
    bool isChineseLayout() const { return chinese_; }
    double playOffset() const { return playOffset_; }
    int numShare() const { return numShare_; }
    int numCollect() const { return numCollect_; }
    int numComment() const { return numComment_; }
    double bufferingRatio() const { return bufferingRatio_; }
    bool lyricFollowing() const { return lrcTimer_ != nullptr; }
    const std::shared_ptr<LyricItem>& lyricItem() const { return lyricItem_; }
    const nlohmann::json& hotSongs() const { return hotSongs_; }
    const std::optional<std::string>& storeTrackViewUrl() const { return trackViewUrl_; }
    // The address the last redirect of the buy link pointed to, and the one handed to the system.
    std::string lastRedirect() const { return storeResolver_ ? storeResolver_->lastRedirect() : ""; }
    bool isBuyLinkFinished() const { return !storeResolver_ || storeResolver_->isFinished(); }
    const std::optional<std::string>& openedStoreUrl() const { return openedStoreUrl_; }
    bool isStoreSearchRunning() const { return storeSearch_ && !storeSearch_->isFinished(); }
    bool isHotSongsRequestRunning() const { return hotSongsRequest_ && !hotSongsRequest_->isFinished(); }

    const std::shared_ptr<platform::Label>& titleLabel() const { return titleLabel_; }
    const std::shared_ptr<platform::Button>& titleCopyButton() const { return titleCopyButton_; }
    const std::shared_ptr<platform::ImageView>& coverImageView() const { return coverImageView_; }
    const std::shared_ptr<platform::Button>& playButton() const { return playButton_; }
    const std::shared_ptr<platform::Button>& collectButton() const { return collectButton_; }
    const std::shared_ptr<platform::Button>& reportButton() const { return reportButton_; }
    const std::shared_ptr<platform::Button>& reportMaskButton() const { return reportMaskButton_; }
    const std::shared_ptr<SingleFeedView>& feedView() const { return feedView_; }
    const std::shared_ptr<platform::Slider>& playSlider() const { return playSlider_; }
    const std::shared_ptr<platform::Label>& currentTimeLabel() const { return currentTimeLabel_; }
    const std::shared_ptr<platform::Label>& totalTimeLabel() const { return totalTimeLabel_; }
    const std::shared_ptr<platform::Label>& controllTitleLabel() const { return controllTitleLabel_; }
    const std::shared_ptr<platform::Label>& controllArtistLabel() const { return controllArtistLabel_; }
    const std::shared_ptr<platform::Button>& prevButton() const { return prevButton_; }
    const std::shared_ptr<platform::Button>& nextButton() const { return nextButton_; }
    const std::shared_ptr<platform::Button>& downloadButton() const { return downloadButton_; }
    const std::shared_ptr<platform::Button>& shareButton() const { return shareButton_; }
    const std::shared_ptr<platform::ImageView>& loadingImageView() const { return loadingImageView_; }
    const std::shared_ptr<platform::View>& cnCoverView() const { return cnCoverView_; }
    const std::shared_ptr<VLMoreMenu>& moreMenu() const { return moreMenu_; }
    const std::shared_ptr<LyricView>& lrcView() const { return lrcView_; }
    const std::shared_ptr<LyricShareView>& lrcShareView() const { return lrcShareView_; }
    const std::shared_ptr<platform::Label>& numShareLabel() const { return numShareLabel_; }
    const std::shared_ptr<platform::Label>& numCollectLabel() const { return numCollectLabel_; }
    const std::shared_ptr<platform::Label>& numCommentLabel() const { return numCommentLabel_; }
    const std::shared_ptr<platform::ImageView>& markIcon() const { return markIcon_; }
    const std::shared_ptr<platform::Button>& storeButton() const { return storeButton_; }
    const std::shared_ptr<platform::TableView>& hotSongTable() const { return hotSongTable_; }
    const std::shared_ptr<platform::ActivityIndicator>& hotSongSpinner() const { return hotSongSpinner_; }
    const std::shared_ptr<platform::ActivityIndicator>& storeSpinner() const { return storeSpinner_; }
    const std::shared_ptr<ArtistDetailView>& artistDetailView() const { return artistDetailView_; }
    const std::shared_ptr<VLShareMenu>& shareMenu() const { return shareMenu_; }

    // --- life cycle
    void loadView() override;
    void viewDidLoad() override;
    void viewWillAppear(bool animated) override;
    void viewDidDisappear(bool animated) override;

    // --- display and playback
    void refreshTrackUI();
    void setUpMediaPlayer();
    void setupPlayBtnState(bool showPlay);
    // The play button and the spinner as the player's state is now: playing
    // this screen's song, opening it (the spinner, not a playing song's
    // button), or not.
    void showPlayerState();
    // Where the player's song stands and how long it is, when it is this
    // screen's song: a paused song sends no progress to show it.
    void showSongPosition();
    // The song's length as the answer that found it said, until the stream
    // tells its own: "00:00" when neither knows.
    void showTrackLength();
    // A seek moves the time and the lyric at once, not at the next report.
    void showSeekPosition(double seconds);
    // A song that opens is at its start: the previous song's place goes.
    void showOpeningPosition();
    void refreshBufferingRatio(double ratio);
    void startLoading();
    void stopLoading();
    static std::string timeText(double seconds);
    void onPlayButtonClicked();
    void onPrevButtonClicked();
    void onNextButtonClicked();
    void onSliderValueChanged();
    void onSliderReleased();
    // A drag taken away (no release): no seek; the progress shows again.
    void onSliderCancelled();
    void onBackButtonClicked();
    void onCopyButtonClicked();
    void remoteControlReceivedWithEvent(platform::RemoteControlEvent event);

    // --- actions
    void onCollectButtonClicked();
    void onCNDownloadButtonClicked();
    void onCNShareButtonClicked() { gotoShareWithStr(std::nullopt); }
    void gotoShareWithStr(const std::optional<std::string>& text);
    void activityBtnClick(int tag);
    void thirdPartBtnClick(int tag);
    void showArtistView();
    void detailViewCancelBtnClick();
    void onMusicDownloaded();
    // VLShareMenuDelegate
    void onShareSuccess() override;
    void onShareError() override;
    void onShareCancel() override {}
    void onShareToZorvek() override;
    // ShareContentDelegate, CommentDelegate
    void shareCompleteWithIndexPath(std::optional<platform::IndexPath> indexPath) override;
    void commentCompleteWithIndexPath(std::optional<platform::IndexPath> indexPath) override;

    // --- lyric, cover, hot songs
    void loadLyricInBackground();
    void buildLyricView();
    void autoUpdateLyric();
    void onCoverViewTapped();
    void onLyricViewTapped();
    void onLyricViewLongPressed();
    void loadHotSongs();

    // --- counts, report, store
    void loadStatisticsInfo();
    void onReportButtonClicked();
    void onReportMaskButtonClicked();
    void feedBtnClick(int tag);
    void getInfoFromItunes();
    void finishGetInfoFromItunes(const std::string& answer);
    void failedGetInfoFromItunes();
    void buyByItunes();
    void openReferralURL(const std::string& url);

    // VelmoPlayerDelegate
    void onVelmoPlayerTrackChanged(const std::shared_ptr<Track>& track) override;
    void onVelmoPlayerPlaying() override;
    void onVelmoPlayerLoading() override;
    void onVelmoPlayerBuffering(float ratio) override;
    void onVelmoPlayerPause() override;
    void onVelmoPlayerFinish() override;
    void onVelmoPlayerError(const platform::Error& error) override;
    void onVelmoPlayerPercent(float percent, float position, float duration) override;
    // LyricLoaderDelegate
    void onLyricLoadCompleted(const std::shared_ptr<LyricItem>& item) override;
    void onLyricLoadFailed(const platform::Error& error) override;
    // LyricShareViewDelegate
    void shareLyricWithString(const std::optional<std::string>& text) override;
    // VLMoreMenuDelegate
    bool isDownloaded() override;
    bool isDownloadEnable() override;
    int getRepeatMode() override;
    void onMenuButtonClicked(unsigned type) override;
    // VelmoDownloadDelegate
    void onChanged(const std::optional<platform::Error>& error) override;
    // Hot songs table
    int numberOfRows(platform::TableView& table, int section) override;
    std::shared_ptr<platform::TableViewCell> cellForRow(platform::TableView& table, platform::IndexPath path) override;
    std::optional<double> heightForRow(platform::TableView& table, platform::IndexPath path) override;
    void didSelectRow(platform::TableView& table, platform::IndexPath path) override;

private:
    template <typename T>
    std::shared_ptr<T> self() {
        return std::dynamic_pointer_cast<T>(shared_from_this());
    }
    std::weak_ptr<SingleResultViewController> weakSelf();
    std::shared_ptr<VelmoPlayer> player() const;
    void buildBar(platform::View& root);
    void buildChineseContent(platform::View& root);
    void buildChineseControlPanel(platform::View& content, double top, double height);
    void buildInternationalContent(platform::View& root);
    void buildInternationalPanel(platform::View& scroll, double top);
    void buildHotSongView(platform::View& panel);
    void refreshCollectImage(bool collected);
    // The heart as the signed-in user's favourites hold the shown song: the
    // one state the heart shows and its tap acts on.
    bool isShownSongFavourite() const;
    void showCollectState();
    void refreshDownloadButton();
    void loadCover(const std::string& size);
    void stopLyricTimer();
    void toast(const std::string& text);
    void toastKey(const char* key);
    bool refuseLocalSong();
    bool requireLogin();
    void pushScreen(const std::shared_ptr<platform::ViewController>& screen);
    void showShareMenu();
    void showCount(const std::shared_ptr<platform::Label>& label, int value);
    void bounce(const std::shared_ptr<platform::View>& view, double duration, const std::string& key);
    void showLyricOverCover();

    // inputs
    std::shared_ptr<Track> curTrack_;
    std::shared_ptr<TrackList> trackList_;
    bool fromRecorder_ = false;
    bool openedFromPlayer_ = false;

    bool chinese_ = false;
    double playOffset_ = 0;
    bool thumbTouched_ = false;
    double bufferingRatio_ = 0;
    int numShare_ = 0, numCollect_ = 0, numComment_ = 0;

    std::shared_ptr<platform::Label> titleLabel_;
    std::shared_ptr<platform::Button> titleCopyButton_;
    std::shared_ptr<platform::ImageView> coverImageView_;
    std::shared_ptr<platform::Button> playButton_, collectButton_, reportButton_, reportMaskButton_;
    std::shared_ptr<SingleFeedView> feedView_;
    std::shared_ptr<platform::Slider> playSlider_;
    // The buffering bar under the slider's unplayed part: grey, its buffered
    // share light blue.
    std::shared_ptr<platform::View> bufferBar_, bufferFill_;
    std::shared_ptr<platform::Label> currentTimeLabel_, totalTimeLabel_, controllTitleLabel_, controllArtistLabel_;
    std::shared_ptr<platform::Button> prevButton_, nextButton_, downloadButton_, shareButton_;
    std::shared_ptr<platform::ImageView> loadingImageView_;
    std::shared_ptr<platform::View> cnContentView_, cnCoverView_;
    std::shared_ptr<VLMoreMenu> moreMenu_;
    std::shared_ptr<LyricView> lrcView_;
    std::shared_ptr<LyricShareView> lrcShareView_;
    std::shared_ptr<platform::Label> numShareLabel_, numCollectLabel_, numCommentLabel_;
    std::shared_ptr<platform::View> barView_;
    std::shared_ptr<platform::ImageView> markIcon_;
    std::shared_ptr<platform::Button> storeButton_;
    std::shared_ptr<platform::ActivityIndicator> storeSpinner_, hotSongSpinner_;
    std::shared_ptr<platform::TableView> hotSongTable_;
    nlohmann::json hotSongs_ = nlohmann::json::array();
    std::shared_ptr<ArtistDetailView> artistDetailView_;
    std::shared_ptr<VLShareMenu> shareMenu_;
    std::vector<std::shared_ptr<ActivityView>> tiles_;
    std::vector<std::shared_ptr<ThirdPartView>> rows_;

    std::shared_ptr<LyricLoader> lrcLoader_;
    std::shared_ptr<LyricItem> lyricItem_;
    std::shared_ptr<platform::Timer> lrcTimer_;

    HttpUtils::Handle storeSearch_;
    HttpUtils::Handle countsRequest_;
    HttpUtils::Handle reportRequest_;
    HttpUtils::Handle hotSongsRequest_;
    std::optional<nlohmann::json> storeResult_;
    std::optional<std::string> trackViewUrl_;
    std::shared_ptr<StoreLinkResolver> storeResolver_;
    std::optional<std::string> openedStoreUrl_;

    std::shared_ptr<platform::ObserverToken> downloadedObserver_;
    std::shared_ptr<platform::ObserverToken> playStateObserver_;
    std::vector<std::shared_ptr<platform::ObserverToken>> favouriteObservers_;
    std::shared_ptr<platform::RemoteControlCenter::Registration> remoteControl_;
};
