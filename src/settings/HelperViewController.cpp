/*
 * Builds the help screen as an expandable table whose sections are localized questions and whose
 * rows are their answer paragraphs. loadView reads every text up front into sectionArr_ and
 * rowArr_, using paragraphCounts to know how many content keys each section has, then creates the
 * table and makes this controller its delegate. The table then calls back for counts, header and
 * row views, and heights. Each header built is kept in headers_, so willOpenHeader and
 * willCloseHeader can later restyle its marker and arrow by tag. Row heights and cell layout both
 * come from paragraphSize, so a label always fits the height reported for its row.
 */
#include "settings/HelperViewController.h"

#include <algorithm>

#include "common/AnalyticsUtils.h"
#include "kit/ShellColors.h"
#include "platform/foundation/Localization.h"
#include "platform/ui/ImageView.h"
#include "platform/ui/DevicePixels.h"
#include "platform/ui/Painter.h"
#include "kit/VLController.h"

using platform::Color;
using platform::Rect;

namespace {

// Looks up a key in the shared localization table; every visible string on this screen goes
// through it.
std::string localized(const std::string& key) { return platform::Localization::shared().string(key); }
const Color kBackground = rgb(248, 248, 248);
const Color kLine = rgb(222, 222, 222);
const platform::Font kParagraphFont = platform::Font::system(15);

// A thin separator in the line colour. A tag of 0 leaves the view untagged, so only a view given a
// nonzero tag can be found again with viewWithTag.
std::shared_ptr<platform::View> line(Rect frame, int tag = 0) {
    auto v = std::make_shared<platform::View>(frame);
    v->setBackgroundColor(kLine);
    if (tag) v->setTag(tag);
    return v;
}

// The image is loaded by name at the frame's size. The tag lets restyleHeader and cellForRow find
// the view later.
std::shared_ptr<platform::ImageView> imageView(const char* name, Rect frame, int tag) {
    auto v = std::make_shared<platform::ImageView>(frame);
    v->setImage(platform::Image::named(name, frame.size));
    v->setTag(tag);
    return v;
}

}  // namespace

void HelperViewController::goToHelp() {
    VLController::sharedInstance().pushViewController(std::make_shared<HelperViewController>());
}

const std::vector<int>& HelperViewController::paragraphCounts() {
    // Has one entry per section, in section order: counts[s - 1] is how many content keys loadView
    // asks for under section s. For example, 4 for section 2 gives the keys label_help_content2.1
    // to label_help_content2.4. loadView indexes it up to kSectionCount - 1, so it needs at least
    // kSectionCount entries.
    static const std::vector<int> counts = {3, 4, 3, 3, 2, 1, 2};
    return counts;
}

void HelperViewController::loadView() {
    BaseViewController::loadView();
    setTVTitle(localized("title_help"));
    view()->setBackgroundColor(kBackground);
    const auto& counts = paragraphCounts();
    // Keys count from 1 while the vectors count from 0. Section s in the keys is therefore index s
    // - 1 in sectionArr_ and rowArr_, which is the index the table passes to the delegate methods.
    for (int s = 1; s <= kSectionCount; ++s) {
        sectionArr_.push_back(localized("label_help_title" + std::to_string(s)));
        std::vector<std::string> rows;
        for (int r = 1; r <= counts[s - 1]; ++r)
            rows.push_back(localized("label_help_content" + std::to_string(s) + "." + std::to_string(r)));
        rowArr_.push_back(std::move(rows));
    }
    // The table starts 12 points below the navigation bar and fills the rest of the view's height;
    // its width is fixed at 320.
    double height = view()->bounds().height() - kNavBarHeight - 12;
    mTableView_ = platform::construct<ExpandableTableView>(Rect(0, kNavBarHeight + 12, 320, height));
    mTableView_->setBackgroundColor(kBackground);
    mTableView_->tableView()->setBackgroundColor(kBackground);
    // shared_from_this needs this controller to be owned by a shared_ptr, as goToHelp creates it,
    // or it throws.
    mTableView_->setDelegate(std::static_pointer_cast<HelperViewController>(shared_from_this()));
    view()->addSubview(mTableView_);
    // The table was added after the navigation bar, so the bar is raised again to stay on top of
    // it.
    bringNavBarToFront();
    mTableView_->reloadData();
}

void HelperViewController::viewWillAppear(bool animated) {
    BaseViewController::viewWillAppear(animated);
    // Paired with endPage in viewWillDisappear, so the analytics page spans the time the screen is
    // shown.
    AnalyticsUtils::beginPage(kPageName);
}

void HelperViewController::viewWillDisappear(bool animated) {
    BaseViewController::viewWillDisappear(animated);
    AnalyticsUtils::endPage(kPageName);
}

std::shared_ptr<platform::View> HelperViewController::headerForSection(int section) const {
    auto it = headers_.find(section);
    return it == headers_.end() ? nullptr : it->second;
}

int HelperViewController::numberOfSections(ExpandableTableView&) { return static_cast<int>(sectionArr_.size()); }

int HelperViewController::numberOfRows(ExpandableTableView&, int section) {
    // A section outside rowArr_ reports zero rows instead of indexing past the vector.
    return section >= 0 && section < static_cast<int>(rowArr_.size()) ? static_cast<int>(rowArr_[section].size())
                                                                        : 0;
}

double HelperViewController::heightForHeader(ExpandableTableView&, int) { return 44; }

std::shared_ptr<platform::View> HelperViewController::viewForHeader(ExpandableTableView&, int section) {
    auto header = std::make_shared<platform::View>(Rect(0, 0, 320, 44));
    header->setBackgroundColor(Color::white());
    // The marker starts hidden; restyleHeader shows it only while the section is open.
    auto marker = imageView("help_section_icon@2x", Rect(0, 10, 3.5, 24), kMarkerTag);
    marker->setHidden(true);
    header->addSubview(marker);
    header->addSubview(imageView("help_arrow1@2x", Rect(292, 14, 16, 16), kArrowTag));
    auto title = std::make_shared<platform::Label>(Rect(20, 0, 300, 44), sectionArr_[section]);
    title->setTag(kTitleTag);
    title->setFont(platform::Font::system(16));
    title->setBackgroundColor(Color::clear());
    // The last question stands out in red, open or closed.
    title->setTextColor(section == kSectionCount - 1 ? rgb(255, 0, 0) : Color::black());
    header->addSubview(title);
    header->addSubview(line(Rect(0, 42.5, 320, 0.5)));
    // Only section 0 shows a top line. Every header draws its own bottom line at 42.5, so this
    // single top line closes the list from above.
    auto top = line(Rect(0, 0, 320, 0.5), kTopLineTag);
    top->setHidden(section != 0);
    header->addSubview(top);
    // The stored header is replaced on each build, so headers_ holds the view now on screen, which
    // is the one restyleHeader changes.
    headers_[section] = header;
    // A header rebuilt while its section is open (scrolled back into view) keeps the open look.
    if (mTableView_ && mTableView_->isOpen(section)) restyleHeader(section, true);
    return header;
}

platform::Size HelperViewController::paragraphSize(const std::string& text) const {
    // Wraps the text to the 240-point label width, rounds up to device pixels and caps the height
    // at 1200. heightForRow and cellForRow both use this size, so they agree.
    auto size = platform::measureText(text, kParagraphFont, 240);
    return {std::min(platform::ceilToDevicePixels(size.width), 240.0),
            std::min(platform::ceilToDevicePixels(size.height), 1200.0)};
}

double HelperViewController::heightForRow(ExpandableTableView&, platform::IndexPath path) {
    const auto& rows = rowArr_[path.section];
    double h = paragraphSize(rows[path.row]).height;
    bool first = path.row == 0;
    bool last = path.row == static_cast<int>(rows.size()) - 1;
    // Padding is 15 above the first row, 15 below the last and 5 below each middle row; a one-row
    // section gets both 15s. For example, a three-row section of 36-point paragraphs gives heights
    // of 51, 41 and 51.
    if (first) h += 15;
    if (last) h += 15;
    if (!first && !last) h += 5;
    return h;
}

std::shared_ptr<platform::TableViewCell> HelperViewController::cellForRow(ExpandableTableView& table,
                                                                         platform::IndexPath path) {
    // Cells are reused, so subviews are made only for a fresh cell, while frames, text and line
    // visibility are set below for every row.
    auto cell = mTableView_->tableView()->dequeueReusableCell(kCellIdentifier);
    if (!cell) {
        cell = std::make_shared<platform::TableViewCell>(platform::TableViewCell::Style::Default, kCellIdentifier);
        cell->setSelectionStyle(platform::TableViewCell::SelectionStyle::None);
        auto content = cell->contentView();
        content->addSubview(imageView("help_row_icon@2x", Rect(22, 7.5, 5, 5), kBulletTag));
        auto label = std::make_shared<platform::Label>(Rect(40, 0, 240, 0));
        label->setTag(kParagraphTag);
        label->setFont(kParagraphFont);
        label->setTextColor(rgb(41, 41, 41));
        label->setNumberOfLines(0);
        label->setBackgroundColor(Color::clear());
        content->addSubview(label);
        content->addSubview(line(Rect(0, 0, 320, 0.5), kBottomLineTag));
    }
    const auto& rows = rowArr_[path.section];
    const std::string& text = rows[path.row];
    double height = heightForRow(table, path);
    bool last = path.row == static_cast<int>(rows.size()) - 1;
    // The 15-point top padding that heightForRow adds to a first row is applied here by moving the
    // bullet and label down.
    double top = path.row == 0 ? 15 : 0;
    // Keeps the cell's current y and takes its height from heightForRow.
    cell->setFrame(Rect(0, cell->frame().minY(), 320, height));
    cell->contentView()->setBackgroundColor(kBackground);
    auto content = cell->contentView();
    content->viewWithTag(kBulletTag)->setFrame(Rect(22, top + 7.5, 5, 5));
    auto label = std::static_pointer_cast<platform::Label>(content->viewWithTag(kParagraphTag));
    auto size = paragraphSize(text);
    label->setFrame(Rect(40, top, size.width, size.height));
    label->setText(text);
    auto bottom = content->viewWithTag(kBottomLineTag);
    bottom->setFrame(Rect(0, height - 0.5, 320, 0.5));
    // Only a section's last row shows its bottom line, which separates the answer from the next
    // header.
    bottom->setHidden(!last);
    return cell;
}

void HelperViewController::restyleHeader(int section, bool open) {
    auto header = headerForSection(section);
    // A section whose header was never built has nothing to restyle.
    if (!header) return;
    if (auto marker = header->viewWithTag(kMarkerTag)) marker->setHidden(!open);
    // The dynamic cast yields null when the tagged view is not an image view, and then the arrow
    // is left as it is.
    if (auto arrow = std::dynamic_pointer_cast<platform::ImageView>(header->viewWithTag(kArrowTag)))
        arrow->setImage(platform::Image::named(open ? "help_arrow2@2x" : "help_arrow1@2x", {16, 16}));
}

void HelperViewController::willOpenHeader(ExpandableTableView&, int section) { restyleHeader(section, true); }

void HelperViewController::willCloseHeader(ExpandableTableView&, int section) { restyleHeader(section, false); }
