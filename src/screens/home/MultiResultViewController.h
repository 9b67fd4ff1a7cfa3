#pragma once

#include <memory>
#include <optional>
#include <string>
#include <vector>

#include <nlohmann/json.hpp>

#include "common/CUSFlashLabel.h"
#include "platform/ui/Button.h"
#include "screens/home/CoverFlowView.h"
#include "screens/home/MultiResultCell.h"
#include "screens/home/RateView.h"
#include "kit/BaseViewController.h"

// The candidates screen: the songs of an answer with several matches as
// cards in a cover-flow pager, a strip of badges with each match rate, and a
// way to ask other users when none is right.
class MultiResultViewController : public BaseViewController {
public:
    static constexpr const char* kPageName = "hummingPage";
    static constexpr const char* kSource = "src_fuzzy";
    static constexpr const char* kHelpText = "对结果不满意？去大厅求助";
    static constexpr std::size_t kMaxPages = 5;
    static constexpr double kStripHeight = 61;
    static constexpr double kHelpHeight = 40;
    static constexpr int kHelpButtonTag = 4201;

    void setResultStr(std::optional<std::string> answer) { resultStr_ = std::move(answer); }
    const std::optional<std::string>& resultStr() const { return resultStr_; }

    const nlohmann::json& candidates() const { return candidates_; }
    const std::vector<std::shared_ptr<RateView>>& badges() const { return badges_; }
    const std::shared_ptr<CoverFlowView>& pager() const { return pager_; }
    const std::shared_ptr<CUSFlashLabel>& helpLabel() const { return helpLabel_; }
    const std::shared_ptr<platform::Button>& helpButton() const { return helpButton_; }

    // Text of a badge: the rate as a whole percentage, cut toward zero.
    static std::string rateText(const nlohmann::json& candidate);

    void pick(long index);
    void selectBadge(long index);
    void goToTask();

    void loadView() override;
    void viewWillAppear(bool animated) override;
    void viewDidDisappear(bool animated) override;

private:
    void parseAnswer();
    std::shared_ptr<MultiResultCell> makeCard(std::size_t index) const;

    std::optional<std::string> resultStr_;
    nlohmann::json candidates_ = nlohmann::json::array();
    std::vector<std::shared_ptr<RateView>> badges_;
    std::shared_ptr<CoverFlowView> pager_;
    std::shared_ptr<CUSFlashLabel> helpLabel_;
    std::shared_ptr<platform::Button> helpButton_;
};
