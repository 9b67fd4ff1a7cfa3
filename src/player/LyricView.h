#pragma once

#include <functional>
#include <memory>
#include <vector>

#include "platform/ui/Label.h"
#include "platform/ui/TableView.h"
#include "player/LyricLine.h"

// The scrolling lyric of the song screen: it follows the play position and
// highlights the line about to be sung. While a finger rests on it, time
// updates are ignored, so the reader can look around.
class LyricView : public platform::View,
                  public platform::TableViewDataSource,
                  public platform::TableViewDelegate {
public:
    static constexpr const char* kTip = "长按歌词可以分享";
    static constexpr const char* kLoadingText = "loading";


    void setLrcArray(std::vector<LyricLine> lines);
    // The lines as the lyric holds them, shared rather than copied.
    void setLines(std::shared_ptr<const std::vector<LyricLine>> lines);
    // Whole seconds into the song.
    void updateLyricWithTime(long seconds);

    void touchesBegan(const platform::Touch& touch) override;
    void touchesEnded(const platform::Touch& touch) override;
    void touchesCancelled(const platform::Touch& touch) override;
    void didMoveToSuperview() override;

    long highlightedRow() const { return section_; }
    bool isDragging() const { return isDragging_; }
    const std::shared_ptr<platform::TableView>& table() const { return lrcTb_; }
    const std::shared_ptr<platform::Label>& tipLabel() const { return tipLabel_; }
    bool tipShimmering() const { return shimmering_; }
    long offset = 0;  // kept for callers; unused

    // Table.
    int numberOfRows(platform::TableView&, int section) override;
    std::shared_ptr<platform::TableViewCell> cellForRow(platform::TableView& table, platform::IndexPath path) override;
    std::optional<double> heightForRow(platform::TableView&, platform::IndexPath path) override;
    std::optional<double> estimatedHeightForRow(platform::TableView&, platform::IndexPath path) override;
    // How many rows were measured (asked their height) and how many were
    // given an estimate (once per row at each reload of the table): the
    // view's work grows with what is shown, not with the lines the lyric holds.
    std::size_t rowsMeasured() const { return rowsMeasured_; }
    std::size_t rowsEstimated() const { return rowsEstimated_; }
    void didSelectRow(platform::TableView& table, platform::IndexPath path) override;
    void didDeselectRow(platform::TableView& table, platform::IndexPath path) override;

    LyricView(platform::ConstructionKey, platform::Rect frame);

private:
    void didConstruct() override;
    void setDragging(bool dragging) { isDragging_ = dragging; }
    void colourRow(platform::TableView& table, platform::IndexPath path, bool highlighted);
    const std::vector<LyricLine>& lines() const;
    // The height a row's text is measured and drawn within: a row never
    // grows past what the lyric's table shows at once.
    double tallestRowText() const;

    std::shared_ptr<platform::TableView> lrcTb_;
    std::shared_ptr<platform::Label> tipLabel_;
    std::shared_ptr<const std::vector<LyricLine>> lines_;
    std::size_t rowsMeasured_ = 0;
    std::size_t rowsEstimated_ = 0;
    long section_ = -1;
    bool isDragging_ = false;
    bool tipHidden_ = false;
    bool shimmering_ = false;
};
