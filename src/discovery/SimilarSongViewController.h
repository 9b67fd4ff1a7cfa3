/*
 * Declares the similar-songs page, a song-list subclass keyed by one md5sum. Its endpoint path,
 * cell reuse identifier and row height are fixed constants. create builds an instance with its id
 * already set.
 */
#pragma once

#include <memory>
#include <string>

#include "discovery/DiscoverySongListViewController.h"

// The songs the service names as similar to one song.
class SimilarSongViewController : public DiscoverySongListViewController {
public:
    static constexpr const char* kSimilarPath = "api/song/similar.php";
    static constexpr const char* kCellIdentifier = "similar cell";
    static constexpr double kRowHeight = 73;

    static std::shared_ptr<SimilarSongViewController> create(const std::string& md5sum);
    SimilarSongViewController();

    void setMd5sum(const std::string& md5sum) { md5sum_ = md5sum; }
    const std::string& md5sum() const { return md5sum_; }

    void loadView() override;
    void viewDidLoad() override;
    void loadSimilarSongByMd5sum();

private:
    // The song id is sent as the "id" query parameter.
    std::string md5sum_;
};
