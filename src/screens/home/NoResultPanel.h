#pragma once

#include <functional>
#include <memory>

#include "platform/ui/Button.h"
#include "platform/ui/View.h"

// The small white panel a failed run shows: a retry row and an ask-others
// row, 50 points each, a hairline between them. It only reports which row
// was tapped; the home screen moves it in and out.
class NoResultPanel : public platform::View {
public:
    static constexpr double kWidth = 236;
    static constexpr double kHeight = 100;
    static constexpr double kRowHeight = 50;
    static constexpr int kRetryTag = 7401;
    static constexpr int kTaskTag = 7402;
    static constexpr const char* kRetryKey = "task_try_again";
    static constexpr const char* kTaskKey = "task_seek_help";
    static constexpr const char* kRetryImage = "no_result_retry";
    static constexpr const char* kTaskImage = "no_result_task";

    NoResultPanel(platform::ConstructionKey, double screenWidth);

    void setRetryAction(std::function<void()> action) { onRetry_ = std::move(action); }
    void setTaskAction(std::function<void()> action) { onTask_ = std::move(action); }

    const std::shared_ptr<platform::Button>& retryButton() const { return retry_; }
    const std::shared_ptr<platform::Button>& taskButton() const { return task_; }

private:
    void didConstruct() override;
    std::shared_ptr<platform::Button> makeRow(double y, const char* textKey, const char* imageName, int tag);

    std::shared_ptr<platform::Button> retry_;
    std::shared_ptr<platform::Button> task_;
    std::function<void()> onRetry_;
    std::function<void()> onTask_;
};
