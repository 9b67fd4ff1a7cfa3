#pragma once

#include <memory>
#include <optional>
#include <string>

#include "common/QeRefreshBaseView.h"

// The pull-down header of a paged list: dragging the list down past it and
// letting go reloads the newest page. Under its status it shows when this
// list (named by its tag) last finished a refresh; with a tag that time is
// kept in the user defaults across launches.
class QeRefreshHeaderView : public QeRefreshBaseView {
public:
    static constexpr const char* kDefaultsKeyPrefix = "QeRefreshHeaderView_";


    void setScrollView(const std::shared_ptr<platform::ScrollView>& scrollView) override;
    void endRefreshing() override;

    const std::optional<std::string>& refreshTag() const { return tag_; }
    // Seconds since 1970; nullopt until known.
    std::optional<double> lastUpdateTime() const { return lastUpdateTime_; }
    void setLastUpdateTime(double secondsSince1970);
    // The user-defaults key of a tag: "QeRefreshHeaderView_<tag>".
    static std::string defaultsKey(const std::string& tag);

    // tag: the list's name, or nullopt for a header that remembers nothing.
    QeRefreshHeaderView(platform::ConstructionKey, std::optional<std::string> tag);

protected:
    void stateDidChange(QeRefreshState state, QeRefreshState old) override;
    double validY() const override { return initInset_.top; }

private:
    void updateTimeLabel();

    std::optional<std::string> tag_;
    std::optional<double> lastUpdateTime_;
};
