#pragma once

#include <memory>
#include <string>

#include <nlohmann/json.hpp>

#include "common/HttpUtils.h"
#include "platform/ui/Overlay.h"
#include "platform/ui/TableView.h"

class RankTableView;

class RankTableViewDelegate {
public:
    virtual ~RankTableViewDelegate() = default;
    virtual void tableviewShouldReloadData(RankTableView& table) = 0;
};

// One chart of the first-generation chart screen: it fetches its own songs
// once (a progress overlay on the screen's root view meanwhile) and keeps
// them until the screen goes; an answer that is not a non-empty array lets
// the next loadData ask again.
class RankTableView : public platform::TableView {
public:
    RankTableView(platform::Rect frame, std::weak_ptr<platform::View> rootView);
    ~RankTableView() override;

    int tbId = 0;
    std::string tbUrl;
    std::string tbTitle;

    bool loaded() const { return loaded_; }
    const nlohmann::json& dataArr() const { return dataArr_; }
    bool isLoading() const { return operation_ != nullptr; }
    void setRankDelegate(std::weak_ptr<RankTableViewDelegate> d) { rankDelegate_ = std::move(d); }
    void loadData();

private:
    std::weak_ptr<platform::View> rootView_;
    std::weak_ptr<RankTableViewDelegate> rankDelegate_;
    std::shared_ptr<platform::Overlay> progress_;
    HttpUtils::Handle operation_;
    nlohmann::json dataArr_ = nlohmann::json::array();
    bool loaded_ = false;
};
