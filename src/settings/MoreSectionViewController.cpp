/*
 * Builds and drives the settings screen. loadView lays out a grey content area holding the list,
 * then stacks a banner band (background image plus a paging scroll view) above it, with the
 * navigation bar kept in front. viewDidLoad makes this controller the delegate of the list and the
 * banner, registers observers, fills the titles and reloads the list. The list's table header is a
 * blank view as tall as the band, so the band sits over the list's top and the content-offset
 * observer moves it in step with scrolling. Cells are reused under four identifiers, and their
 * controls are added only when a cell is first made. Every observer and control action registered
 * here holds the controller weakly, so it does nothing once the screen is gone.
 */
#include "settings/MoreSectionViewController.h"

#include "common/AnalyticsUtils.h"
#include "common/HttpUtils.h"
#include "kit/ShellColors.h"
#include "platform/foundation/Localization.h"
#include "platform/foundation/UserDefaults.h"
#include "platform/ui/ImageView.h"
#include "platform/ui/Painter.h"
#include "settings/AboutUsViewController.h"
#include "settings/FeedbackViewController.h"
#include "settings/HelperViewController.h"
#include "settings/MoreTableViewCell.h"
#include "settings/SettingsServices.h"
#include "settings/SleepCountdown.h"
#include "kit/VLController.h"

using platform::Color;
using platform::Rect;

namespace {

// Looks a key up in the shared localization table. Every list title and every toast text goes
// through it.
std::string localized(const std::string& key) { return platform::Localization::shared().string(key); }

// There is one reuse identifier per cell layout: the arrow row, the two switch rows and the logout
// button row. Each layout adds different subviews when it is created, so keeping separate
// identifiers means a dequeued cell already has the right controls.
const char* kNormalCell = "more cell normal";
const char* kSwitchCell1 = "more cell with switch1";
const char* kSwitchCell2 = "more cell with switch2";
const char* kButtonCell = "more cell with button";

}  // namespace

// Each call makes a fresh controller, so its banners, alert reference and sleep widgets start
// empty.
void MoreSectionViewController::goToSettings() {
    VLController::sharedInstance().pushViewController(std::make_shared<MoreSectionViewController>());
}

MoreSectionViewController::~MoreSectionViewController() = default;

// shared_from_this returns the base's pointer type, and the cast restores this class so weak
// references and interface pointers can be made from it. It needs the controller to be owned by a
// shared_ptr already, as it is when made through make_shared in goToSettings; otherwise the
// standard library throws bad_weak_ptr.
std::shared_ptr<MoreSectionViewController> MoreSectionViewController::self() {
    return std::static_pointer_cast<MoreSectionViewController>(shared_from_this());
}

void MoreSectionViewController::loadView() {
    BaseViewController::loadView();
    setTVTitle(localized("title_more"));
    auto root = view();
    // The content area starts just below the navigation bar and fills the rest of the root view.
    double height = root->bounds().height() - kNavBarHeight;

    contentView_ = std::make_shared<platform::View>(Rect(0, kNavBarHeight, root->bounds().width(), height));
    contentView_->setBackgroundColor(rgb(237, 237, 237));
    // The list is inset 5 points and is 310 wide, matching the 310-point cells, section views and
    // logout button.
    moreTbv_ = std::make_shared<platform::TableView>(Rect(5, 0, 310, height), platform::TableView::Style::Plain);
    moreTbv_->setBackgroundColor(Color::clear());
    moreTbv_->setSeparatorStyle(platform::TableView::SeparatorStyle::None);
    moreTbv_->setShowsVerticalScrollIndicator(false);
    // This blank header is as tall as the banner band, so the first section begins just below the
    // band that floats over it.
    auto header = std::make_shared<platform::View>(Rect(0, 0, 320, kBannerHeight));
    header->setBackgroundColor(Color::clear());
    moreTbv_->setTableHeaderView(header);
    contentView_->addSubview(moreTbv_);
    root->addSubview(contentView_);

    // The band starts at the same y as the content area and is added after it, so it is drawn over
    // the list's blank header.
    topView_ = std::make_shared<platform::View>(Rect(0, kNavBarHeight, 320, kBannerHeight));
    auto background = std::make_shared<platform::ImageView>(Rect(0, 0, 320, kBannerHeight));
    background->setImage(platform::Image::named("more_banner_bg@2x.jpg", {320, kBannerHeight}));
    topView_->addSubview(background);
    topView_->setClipsToBounds(false);
    bannerSv_ = std::make_shared<platform::ScrollView>(Rect(0, 0, 320, kBannerHeight));
    bannerSv_->setBackgroundColor(Color::clear());
    bannerSv_->setPagingEnabled(true);
    bannerSv_->setBounces(false);
    bannerSv_->setShowsHorizontalScrollIndicator(false);
    bannerSv_->setShowsVerticalScrollIndicator(false);
    topView_->addSubview(bannerSv_);
    root->addSubview(topView_);
    // The band moves upward as the list scrolls. Keeping the navigation bar in front makes the
    // band slide under the bar rather than cover it.
    bringNavBarToFront();

    // The version dot is a 6×6 red view; a corner radius of 3 makes it round. It has no parent
    // until placeVersionDot puts it in the version row, and it stays hidden until viewWillAppear
    // or the version notification shows it.
    versionNotifySpot_ = std::make_shared<platform::View>(Rect(0, 0, 6, 6));
    versionNotifySpot_->setBackgroundColor(rgb(255, 0, 0));
    versionNotifySpot_->setCornerRadius(3);
    versionNotifySpot_->setHidden(true);
}

void MoreSectionViewController::viewDidLoad() {
    BaseViewController::viewDidLoad();
    auto me = self();
    std::weak_ptr<MoreSectionViewController> weak = me;
    // The views get weak pointers, so they do not keep the controller alive.
    moreTbv_->setDataSource(std::weak_ptr<platform::TableViewDataSource>(me));
    moreTbv_->setDelegate(std::weak_ptr<platform::TableViewDelegate>(me));
    // The banner's scroll delegate is this controller through its table-delegate base, so the
    // banner reports to the same scrollViewDidScroll override as the list.
    bannerSv_->setDelegate(std::weak_ptr<platform::ScrollViewDelegate>(
        std::static_pointer_cast<platform::TableViewDelegate>(me)));
    // The banner band travels with the list.
    offsetObserver_ = moreTbv_->observeContentOffset([weak](platform::ScrollView& list) {
        auto s = weak.lock();
        if (!s) return;
        Rect r = s->topView_->frame();
        // The band's y is the navigation bar height minus the list's offset. For example,
        // scrolling the list up by 30 moves the band 30 points higher, and pulling it down by 20
        // (offset −20) moves it 20 lower. Width and height are kept.
        s->topView_->setFrame(Rect(0, kNavBarHeight - list.contentOffset().y, r.width(), r.height()));
    });
    versionObserver_.reset();
    // This notification only ever shows the dot. Hiding it again is left to viewWillAppear, which
    // reads the recorded state.
    versionObserver_ = platform::NotificationCenter::defaultCenter().addObserver(
        kCheckAppVersionNotification, [weak](const platform::Notification&) {
            if (auto s = weak.lock()) s->updateNotifyVersion();
        });
    // The countdown posts on every change, including each one-second tick, so the switch and the
    // label refresh once a second while it runs.
    sleepObserver_ = platform::NotificationCenter::defaultCenter().addObserver(
        SleepCountdown::kChangedNotification, [weak](const platform::Notification&) {
            if (auto s = weak.lock()) s->showSleepCountdown();
        });
    // Titles must be filled before the reload, because the section and row counts come from
    // titleArr_.
    initData();
    moreTbv_->reloadData();
}

void MoreSectionViewController::viewWillAppear(bool animated) {
    BaseViewController::viewWillAppear(animated);
    // The page name opened here is closed by endPage in viewWillDisappear.
    AnalyticsUtils::beginPage(kPageName);
    // The dot is re-derived from the recorded version state every time the screen appears.
    versionNotifySpot_->setHidden(!SettingsServices::shared().hasNewVersion());
}

void MoreSectionViewController::viewWillDisappear(bool animated) {
    BaseViewController::viewWillDisappear(animated);
    AnalyticsUtils::endPage(kPageName);
}

void MoreSectionViewController::initData() {
    // The order here fixes the section and row indices that cellForRow, didSelectRow and the
    // header and footer sizes rely on. For example, [2][1] is the version row and [3][0] is
    // logout.
    titleArr_ = {
        {localized("title_auto_search"), localized("title_sleep_mode")},
        {localized("title_help"), localized("title_clear_cache")},
        {localized("title_support_me"), localized("title_check_version"), localized("title_feedback"),
         localized("title_aboutus")},
        {localized("title_exit_login")},
    };
    loadBannerData();
}

// Both accessors read the process-wide countdown; the screen keeps no copy of its own.
int MoreSectionViewController::sleepTime() const { return SleepCountdown::shared().remaining(); }

bool MoreSectionViewController::isCountingDown() const { return SleepCountdown::shared().isRunning(); }

void MoreSectionViewController::updateNotifyVersion() { versionNotifySpot_->setHidden(false); }

// --- the list -------------------------------------------------------------------

int MoreSectionViewController::numberOfSections(platform::TableView&) { return static_cast<int>(titleArr_.size()); }

// A section outside titleArr_ gets 0 rows instead of indexing past the vector.
int MoreSectionViewController::numberOfRows(platform::TableView&, int section) {
    return section >= 0 && section < static_cast<int>(titleArr_.size())
               ? static_cast<int>(titleArr_[section].size())
               : 0;
}

std::optional<double> MoreSectionViewController::heightForHeader(platform::TableView&, int section) {
    // The first section gets a 5-point gap under the banner header; every other section gets 10.
    return section == 0 ? 5 : 10;
}

std::optional<double> MoreSectionViewController::heightForFooter(platform::TableView&, int section) {
    // Only section 3, the logout row, gets a 10-point bottom margin.
    return section == 3 ? 10 : 0;
}

std::shared_ptr<platform::View> MoreSectionViewController::viewForHeader(platform::TableView&, int section) {
    // The view's height matches heightForHeader for the same section.
    auto v = std::make_shared<platform::View>(Rect(0, 0, 310, section == 0 ? 5 : 10));
    v->setBackgroundColor(Color::clear());
    return v;
}

std::shared_ptr<platform::View> MoreSectionViewController::viewForFooter(platform::TableView&, int section) {
    // Sections other than 3 have no footer view, matching their footer height of 0.
    if (section != 3) return nullptr;
    auto v = std::make_shared<platform::View>(Rect(0, 0, 310, 10));
    v->setBackgroundColor(Color::clear());
    return v;
}

std::shared_ptr<platform::TableViewCell> MoreSectionViewController::cellForRow(platform::TableView& table,
                                                                              platform::IndexPath path) {
    // Dispatch by position: (0,0) is the auto-search switch, any other row of section 0 is the
    // sleep row, section 3 is logout, and sections 1 and 2 get arrow rows. For example, (2,1)
    // becomes an arrow row that carries the version dot.
    if (path.section == 0 && path.row == 0) return autoSearchCell(table);
    if (path.section == 0) return sleepCell(table);
    if (path.section == 3) return logoutCell(table);
    return arrowCell(table, path);
}

std::shared_ptr<platform::TableViewCell> MoreSectionViewController::arrowCell(platform::TableView& table,
                                                                             platform::IndexPath path) {
    // The cast yields null both when nothing could be dequeued and when the dequeued cell is not a
    // MoreTableViewCell. The arrow image at x 284 is added only to a new cell; reused cells are
    // only re-titled.
    auto cell = std::dynamic_pointer_cast<MoreTableViewCell>(table.dequeueReusableCell(kNormalCell));
    if (!cell) {
        cell = std::make_shared<MoreTableViewCell>(kNormalCell);
        auto arrow = std::make_shared<platform::ImageView>(Rect(284, 15, 9, 17));
        arrow->setImage(platform::Image::named("cell_indicator@2x", {9, 17}));
        cell->contentView()->addSubview(arrow);
    }
    cell->contentText()->setText(titleArr_[path.section][path.row]);
    // The top line shows only on a section's first row. For example, (2,0) shows it and (2,3)
    // hides it.
    cell->topIdicator()->setHidden(path.row != 0);
    bool versionRow = path.section == 2 && path.row == 1;
    if (versionRow) {
        placeVersionDot(*cell);
    } else if (versionNotifySpot_->superview() == cell->contentView()) {
        // A reused cell must not carry the dot into another row.
        versionNotifySpot_->removeFromSuperview();
    }
    return cell;
}

void MoreSectionViewController::placeVersionDot(platform::TableViewCell& cell) {
    // This assumes the cell is a MoreTableViewCell, which holds for its only caller, arrowCell.
    auto& cellWithTitle = static_cast<MoreTableViewCell&>(cell);
    // A view has one parent. If the dot is already in this cell, its frame is kept; otherwise
    // adding it below moves it out of any other cell.
    if (versionNotifySpot_->superview() == cell.contentView()) return;
    auto label = cellWithTitle.contentText();
    double width = platform::measureText(label->text(), label->font()).width;
    // The dot sits right after the measured title text, level with the label's top. For example, a
    // title 60 points wide in the label at x 20, y 10 puts the dot at (80, 10).
    versionNotifySpot_->setFrame(Rect(label->frame().minX() + width, label->frame().minY(), 6, 6));
    cell.contentView()->addSubview(versionNotifySpot_);
}

std::shared_ptr<platform::TableViewCell> MoreSectionViewController::autoSearchCell(platform::TableView& table) {
    auto cell = std::dynamic_pointer_cast<MoreTableViewCell>(table.dequeueReusableCell(kSwitchCell1));
    if (!cell) {
        cell = std::make_shared<MoreTableViewCell>(kSwitchCell1);
        cell->setSelectionStyle(platform::TableViewCell::SelectionStyle::None);
        auto toggle = std::make_shared<platform::Switch>(Rect(257, 10, 40, 25));
        toggle->setTag(kAutoSearchSwitchTag);
        auto& defaults = platform::UserDefaults::standard();
        // A stored value counts as on only when it is a string equal to "on". Any other type or
        // text gives off.
        if (auto stored = defaults.objectForKey(kAutoSearchKey)) {
            toggle->setOn(stored->is_string() && stored->get<std::string>() == "on");
        } else {
            // On first creation with no stored value, "on" is written and synchronized, so the
            // default is on and is persisted.
            defaults.setObject(kAutoSearchKey, "on");
            defaults.synchronize();
            toggle->setOn(true);
        }
        std::weak_ptr<MoreSectionViewController> weak = self();
        toggle->addAction(platform::ControlEvent::ValueChanged, [weak](const std::shared_ptr<platform::Control>& sender) {
            if (auto s = weak.lock()) s->autoSearchValueChanged(static_cast<platform::Switch&>(*sender));
        });
        cell->contentView()->addSubview(toggle);
    }
    // A reused cell is only re-titled. Its switch keeps the state it already shows and is not read
    // again from the defaults.
    cell->contentText()->setText(titleArr_[0][0]);
    cell->topIdicator()->setHidden(false);
    return cell;
}

std::shared_ptr<platform::TableViewCell> MoreSectionViewController::sleepCell(platform::TableView& table) {
    auto cell = std::dynamic_pointer_cast<MoreTableViewCell>(table.dequeueReusableCell(kSwitchCell2));
    if (!cell) {
        cell = std::make_shared<MoreTableViewCell>(kSwitchCell2);
        cell->setSelectionStyle(platform::TableViewCell::SelectionStyle::None);
        // sleepSwh_ and sleepTimeLbl_ point at the controls of the sleep cell created most
        // recently. showSleepCountdown updates these members, not a cell looked up later.
        sleepSwh_ = std::make_shared<platform::Switch>(Rect(257, 10, 40, 25));
        sleepSwh_->setTag(kSleepSwitchTag);
        // The switch starts off; showSleepCountdown below sets it from the countdown.
        sleepSwh_->setOn(false);
        std::weak_ptr<MoreSectionViewController> weak = self();
        sleepSwh_->addAction(platform::ControlEvent::ValueChanged, [weak](const std::shared_ptr<platform::Control>& sender) {
            if (auto s = weak.lock()) s->sleepModeValueChanged(static_cast<platform::Switch&>(*sender));
        });
        cell->contentView()->addSubview(sleepSwh_);
        // The label starts 40 points past the sleep title's width in the bold 15-point font,
        // measured within 300. For example, a title 70 wide puts the label at x 110. It spans the
        // full 44-point row height.
        double x = platform::measureText(titleArr_[0][1], platform::Font::boldSystem(15), 300).width + 40;
        sleepTimeLbl_ = std::make_shared<platform::Label>(Rect(x, 0, 100, 44));
        sleepTimeLbl_->setTag(kSleepLabelTag);
        sleepTimeLbl_->setBackgroundColor(Color::clear());
        sleepTimeLbl_->setFont(platform::Font::system(15));
        sleepTimeLbl_->setTextColor(rgb(111, 180, 64));
        cell->contentView()->addSubview(sleepTimeLbl_);
    }
    cell->contentText()->setText(titleArr_[0][1]);
    cell->topIdicator()->setHidden(true);
    // Each time the cell is handed out, its switch and label are synced with the current
    // countdown.
    showSleepCountdown();
    return cell;
}

std::shared_ptr<platform::TableViewCell> MoreSectionViewController::logoutCell(platform::TableView& table) {
    auto cell = table.dequeueReusableCell(kButtonCell);
    // A dequeued logout cell is returned unchanged, because its button and title were set when it
    // was created.
    if (cell) return cell;
    cell = std::make_shared<platform::TableViewCell>(platform::TableViewCell::Style::Default, kButtonCell);
    cell->setSelectionStyle(platform::TableViewCell::SelectionStyle::None);
    // The button fills the whole 310×44 row, so the row itself has no tap action in didSelectRow.
    auto button = platform::construct<platform::Button>(Rect(0, 0, 310, 44), titleArr_[3][0]);
    button->setTag(kLogoutButtonTag);
    button->setBackgroundColor(Color::white());
    button->setBorderWidth(0.5);
    button->setBorderColor(rgb(211, 211, 211));
    button->setTitleColor(Color::black(), platform::ControlState::Normal);
    button->setTitleColor(rgb(49, 155, 249), platform::ControlState::Highlighted);
    std::weak_ptr<MoreSectionViewController> weak = self();
    // Releasing a press inside the button calls checkExitLogin through a weak reference.
    button->addAction(platform::ControlEvent::TouchUpInside, [weak](const auto&) {
        if (auto s = weak.lock()) s->checkExitLogin();
    });
    cell->contentView()->addSubview(button);
    return cell;
}

void MoreSectionViewController::didSelectRow(platform::TableView& table, platform::IndexPath path) {
    // The row is deselected at once, without animation, so it does not stay highlighted after a
    // tap or a pushed screen.
    table.deselectRow(path, false);
    // Sections 0 and 3 have no row action here; their switches and the logout button handle input.
    // Each push creates a new screen.
    if (path.section == 1 && path.row == 0) {
        VLController::sharedInstance().pushViewController(std::make_shared<HelperViewController>());
    } else if (path.section == 1 && path.row == 1) {
        clearCache();
    } else if (path.section == 2 && path.row == 0) {
        praiseApplication();
    } else if (path.section == 2 && path.row == 1) {
        checkVersion();
    } else if (path.section == 2 && path.row == 2) {
        VLController::sharedInstance().pushViewController(std::make_shared<FeedbackViewController>());
    } else if (path.section == 2 && path.row == 3) {
        VLController::sharedInstance().pushViewController(std::make_shared<AboutUsViewController>());
    }
}

void MoreSectionViewController::toast(const std::string& key, std::function<void()> done) {
    // The key is localized first. The completion is passed only when one is given; otherwise the
    // overload without a callback is used.
    if (done)
        HttpUtils::ShowAlertWithText(localized(key), view(), std::move(done));
    else
        HttpUtils::ShowAlertWithText(localized(key), view());
}

void MoreSectionViewController::showAlert(const std::string& title, const std::string& message,
                                          const std::string& cancel, std::vector<std::string> others,
                                          std::function<void(int index)> onClick) {
    // The alert gets an empty delegate and uses only the onClick callback. lastAlert_ always
    // refers to the newest alert, replacing the previous one.
    lastAlert_ = std::make_shared<platform::AlertView>(title, message, std::weak_ptr<platform::AlertViewDelegate>(),
                                                       cancel, std::move(others));
    // The adapter drops the alert argument and passes on only the button index.
    if (onClick) lastAlert_->onClick = [onClick](platform::AlertView&, int index) { onClick(index); };
    lastAlert_->show();
}
