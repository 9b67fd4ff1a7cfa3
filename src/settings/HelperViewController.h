#pragma once

#include <map>
#include <memory>
#include <string>
#include <vector>

#include "settings/ExpandableTableView.h"
#include "kit/BaseViewController.h"

// The help screen: seven questions as headers of an expandable list, each
// opening to its answer paragraphs. All texts are localization keys; the
// screen fetches nothing.
class HelperViewController : public BaseViewController, public ExpandableTableViewDelegate {
public:
    static constexpr const char* kPageName = "HelpPage";
    static constexpr int kSectionCount = 7;
    static constexpr int kMarkerTag = 200;
    static constexpr int kArrowTag = 201;
    static constexpr int kTitleTag = 202;
    static constexpr int kTopLineTag = 203;
    static constexpr int kBulletTag = 200;
    static constexpr int kParagraphTag = 201;
    static constexpr int kBottomLineTag = 202;
    static constexpr const char* kCellIdentifier = "help cell";

    // Pushes a new help screen through the navigation singleton.
    static void goToHelp();

    // The number of paragraphs of each section, counted from 1 in the keys.
    static const std::vector<int>& paragraphCounts();

    void loadView() override;
    void viewWillAppear(bool animated) override;
    void viewWillDisappear(bool animated) override;

    const std::shared_ptr<ExpandableTableView>& tableView() const { return mTableView_; }
    // The header last built for a section, nullptr before.
    std::shared_ptr<platform::View> headerForSection(int section) const;
    const std::vector<std::string>& sectionTitles() const { return sectionArr_; }
    const std::vector<std::vector<std::string>>& rowTexts() const { return rowArr_; }

    // ExpandableTableViewDelegate
    int numberOfSections(ExpandableTableView&) override;
    int numberOfRows(ExpandableTableView&, int section) override;
    double heightForHeader(ExpandableTableView&, int section) override;
    std::shared_ptr<platform::View> viewForHeader(ExpandableTableView&, int section) override;
    double heightForRow(ExpandableTableView&, platform::IndexPath path) override;
    std::shared_ptr<platform::TableViewCell> cellForRow(ExpandableTableView&, platform::IndexPath path) override;
    void willOpenHeader(ExpandableTableView&, int section) override;
    void willCloseHeader(ExpandableTableView&, int section) override;

private:
    platform::Size paragraphSize(const std::string& text) const;
    void restyleHeader(int section, bool open);

    std::vector<std::string> sectionArr_;
    std::vector<std::vector<std::string>> rowArr_;
    std::map<int, std::shared_ptr<platform::View>> headers_;
    std::shared_ptr<ExpandableTableView> mTableView_;
};
