/*
 * Declares the lyric picker view and the delegate it reports to. The view serves its own table as
 * data source and delegate, and keeps one 0-or-1 entry per line in a selection vector as long as
 * the lines. The delegate learns the outcome through one call, with the shared text or with
 * nullopt.
 */
#pragma once

#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "platform/ui/Button.h"
#include "platform/ui/TableView.h"
#include "player/LyricLine.h"

class LyricShareViewDelegate {
public:
    virtual ~LyricShareViewDelegate() = default;
    // The chosen lines as one text, or nullopt when the user went back.
    virtual void shareLyricWithString(const std::optional<std::string>& text) = 0;
};

// The full-screen lyric picker: the user ticks lines and shares them as one
// text ("line,line,"), in list order.
class LyricShareView : public platform::View,
                       public platform::TableViewDataSource,
                       public platform::TableViewDelegate {
public:
    static constexpr const char* kShareTitle = "分享歌词";


    // Wraps the vector in a shared one and goes through setLines, so it also clears the selection.
    void setLyricArray(std::vector<LyricLine> lines);
    // The lines as the lyric holds them, shared rather than copied.
    void setLines(std::shared_ptr<const std::vector<LyricLine>> lines);
    std::shared_ptr<LyricShareViewDelegate> delegate() const { return delegate_.lock(); }
    void setDelegate(std::weak_ptr<LyricShareViewDelegate> delegate) { delegate_ = std::move(delegate); }

    void didMoveToSuperview() override;

    // One entry per line, 1 where the line is ticked, in list order.
    const std::vector<int>& selection() const { return selectionArr_; }
    const std::shared_ptr<platform::TableView>& table() const { return lyricTb_; }
    const std::shared_ptr<platform::Button>& backButton() const { return backButton_; }
    const std::shared_ptr<platform::Button>& shareButton() const { return shareButton_; }

    int numberOfRows(platform::TableView&, int section) override;
    std::shared_ptr<platform::TableViewCell> cellForRow(platform::TableView& table, platform::IndexPath path) override;
    // Each row is 25 points tall, the height of the cell's label, with the cell's 11-point tick at
    // y 7 centred between top and bottom.
    std::optional<double> heightForRow(platform::TableView&, platform::IndexPath) override { return 25.0; }
    void didSelectRow(platform::TableView& table, platform::IndexPath path) override;

    LyricShareView(platform::ConstructionKey, platform::Rect frame);

private:
    void didConstruct() override;
    void onBack();
    void onShare();
    void clearSelection();

    std::shared_ptr<platform::View> bar_;
    std::shared_ptr<platform::Button> backButton_;
    std::shared_ptr<platform::Button> shareButton_;
    std::shared_ptr<platform::TableView> lyricTb_;
    // Null until lines are set; it is read through lines(), which gives an empty list for null.
    std::shared_ptr<const std::vector<LyricLine>> lines_;
    const std::vector<LyricLine>& lines() const;
    std::vector<int> selectionArr_;
    std::weak_ptr<LyricShareViewDelegate> delegate_;
};
