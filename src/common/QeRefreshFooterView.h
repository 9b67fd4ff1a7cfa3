#pragma once

#include <memory>

#include "common/QeRefreshBaseView.h"

// The pull-up footer of a paged list: dragging the list up past its end and
// letting go loads the next page. It sits right under the content (or under
// the visible area when the content is shorter) and shows only a status.
class QeRefreshFooterView : public QeRefreshBaseView {
public:
    static constexpr double kEndDelaySeconds = 0.3;

    void setScrollView(const std::shared_ptr<platform::ScrollView>& scrollView) override;
    void endRefreshing() override;

    // Rows the list held when loading began.
    int lastRefreshCount() const { return lastRefreshCount_; }

    explicit QeRefreshFooterView(platform::ConstructionKey);

protected:
    void didConstruct() override;
    void stateDidChange(QeRefreshState state, QeRefreshState old) override;
    double validY() const override;
    void contentSizeDidChange() override;
    void placeParts() override;

private:
    // The part of the content that does not fit in the visible area
    // (negative when the content is shorter than it).
    double breakY() const;
    void adjustFrame();

    int lastRefreshCount_ = 0;
};
