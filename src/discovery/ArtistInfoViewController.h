/*
 * Declares the artist page on top of the shared song-list controller. The base class fetches the
 * song array, shows it in rows and pushes the song screen on a tap. This class adds the artist
 * name and the optional song it was opened from, the header views and the biography overlay. Its
 * maxRows override caps how many of the fetched songs become rows.
 */
#pragma once

#include <memory>
#include <optional>
#include <string>

#include "discovery/ArtistDetailView.h"
#include "discovery/DiscoverySongListViewController.h"

// One artist's page: a header with the photo and name that opens the
// biography overlay, and at most 20 of the artist's popular songs.
class ArtistInfoViewController : public DiscoverySongListViewController {
public:
    static constexpr const char* kHotSongPath = "apptest/v1.php/music/artist_music";
    static constexpr const char* kCellIdentifier = "hot song indentifier";
    // The base's numberOfRows takes the smaller of this and the song count, so an answer with 25
    // songs shows 20 rows and one with 5 shows 5.
    static constexpr int kMaxRows = 20;
    static constexpr double kRowHeight = 72;
    static constexpr double kHeaderHeight = 160;

    // A page for the artist; md5sum is the song it was opened from, if any.
    static std::shared_ptr<ArtistInfoViewController> create(const std::string& artistName,
                                                            const std::optional<std::string>& md5sum);
    ArtistInfoViewController();
    ~ArtistInfoViewController() override;

    void setArtistName(const std::string& name) { artistName_ = name; }
    const std::string& artistName() const { return artistName_; }
    void setMd5Sum(const std::optional<std::string>& md5sum) { md5Sum_ = md5sum; }
    const std::optional<std::string>& md5Sum() const { return md5Sum_; }

    void loadView() override;
    void viewDidLoad() override;
    void clickBaseBackButton() override;

    void loadHotSong(const std::string& artist);
    void photoIVTap();
    void detailViewCancelBtnClick();

    const std::shared_ptr<ArtistDetailView>& detailView() const { return detailView_; }
    const std::shared_ptr<platform::View>& artistInfoView() const { return artistInfoView_; }
    const std::shared_ptr<platform::ImageView>& photoView() const { return photoIv_; }
    const std::shared_ptr<platform::Label>& singerLabel() const { return singerLbv_; }

protected:
    // A non-negative value turns on the base's cap; the base default of -1 means no cap.
    int maxRows() const override { return kMaxRows; }
    // Called by the base after a row tap, with the list built from every object song and the
    // tapped row's index among them.
    void didOpenSong(const std::shared_ptr<TrackList>& list) override;

private:
    void addHeader();

    std::string artistName_;
    // nullopt when the page was not opened from a song.
    std::optional<std::string> md5Sum_;
    std::shared_ptr<ArtistDetailView> detailView_;
    std::shared_ptr<platform::View> artistInfoView_;
    std::shared_ptr<platform::ImageView> photoIv_;
    std::shared_ptr<platform::Label> singerLbv_;
};
