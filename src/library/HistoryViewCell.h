#pragma once

#include "library/LibraryCheckCell.h"
#include "platform/ui/ImageView.h"
#include "platform/ui/Label.h"

// A history row. The result kind shows cover, title, artist, time and the
// new-result marker; the no-result kind shows cover, time and a red label
// where title and artist would stand.
class HistoryViewCell : public LibraryCheckCell {
public:
    static constexpr const char* kResultIdentifier = "history result cell";
    static constexpr const char* kNoResultIdentifier = "history noresult cell";
    static constexpr double kHeight = 70;

    HistoryViewCell(const std::string& reuseIdentifier, int flag);

    int flag() const { return flag_; }
    const std::shared_ptr<platform::ImageView>& cover() const { return cover_; }
    const std::shared_ptr<platform::ImageView>& resultIcon() const { return resultIcon_; }
    const std::shared_ptr<platform::Label>& title() const { return title_; }
    const std::shared_ptr<platform::Label>& artist() const { return artist_; }
    const std::shared_ptr<platform::Label>& time() const { return time_; }

private:
    int flag_;
    std::shared_ptr<platform::ImageView> cover_;
    std::shared_ptr<platform::ImageView> resultIcon_;
    std::shared_ptr<platform::Label> title_;
    std::shared_ptr<platform::Label> artist_;
    std::shared_ptr<platform::Label> time_;
};
