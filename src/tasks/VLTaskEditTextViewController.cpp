/*
 * Lets a signed-in user write a text-only task and publish it, with a pager of example pages below
 * the text. loadView builds the text view with a placeholder, a heading line, the example pager
 * and a nav-bar send button tied to sendGuard_. viewDidLoad shows any examples cached in the
 * user's database and fetches fresh ones at the same time. The fresh ones are parsed and stored on
 * one serial queue, then shown in place of the cache. Sending asks sendGuard_ whether to publish,
 * look for an earlier send, or do nothing. When a publish answer is lost, the task list is
 * searched for the text, and a found or published task opens in a detail screen.
 */
#include "tasks/VLTaskEditTextViewController.h"

#include <cmath>

#include <cstdio>

#include "common/AnalyticsUtils.h"
#include "common/HttpUtils.h"
#include "common/TextLimit.h"
#include "common/UnreadableAnswer.h"
#include "platform/dispatch/DispatchQueue.h"
#include "platform/foundation/JsonLimits.h"
#include "platform/foundation/NotificationCenter.h"
#include "platform/foundation/RunLoop.h"
#include "platform/foundation/Utf16.h"
#include "platform/ui/Painter.h"
#include "records/JsonUtils.h"
#include "services/AppServices.h"
#include "kit/ShellColors.h"
#include "kit/VLController.h"
#include "storage/SocialDatabase.h"
#include "tasks/DBTaskTable.h"
#include "tasks/TaskPublisher.h"
#include "tasks/TaskRequests.h"
#include "tasks/TaskText.h"
#include "tasks/VLTaskDetailViewController.h"

using platform::Rect;

// Built with make_shared, so self() works later. A null task starts from the placeholder, and a
// task starts from its content.
std::shared_ptr<VLTaskEditTextViewController> VLTaskEditTextViewController::initWithTaskItem(
    std::shared_ptr<DBTaskItem> task) {
    auto screen = std::make_shared<VLTaskEditTextViewController>();
    screen->task_ = std::move(task);
    return screen;
}

// Drops the cached example pages.
VLTaskEditTextViewController::~VLTaskEditTextViewController() { sampleViews_.clear(); }

void VLTaskEditTextViewController::loadView() {
    BaseViewController::loadView();
    setTVTitle(tasktext::localized("task_edit_title"));
    const double top = kNavBarHeight;
    std::weak_ptr<VLTaskEditTextViewController> weak = self();

    auto editArea = std::make_shared<platform::View>(Rect(0, top, 320, 120));
    textView_ = std::make_shared<platform::TextView>(Rect(10, 5, 300, 110));
    textView_->setBackgroundColor(platform::Color::white());
    textView_->setBorderWidth(0.5);
    textView_->setBorderColor(rgb(204, 209, 211));
    textView_->setReturnKeyType(platform::ReturnKeyType::Done);
    textView_->setDelegate(std::weak_ptr<platform::TextViewDelegate>(self()));
    // A given task's text is shown in the input style, and isTextViewEmpty_ is cleared so that the
    // text counts when sending.
    if (task_) {
        textView_->setFont(platform::Font::system(16));
        textView_->setTextColor(platform::Color::black());
        textView_->setText(task_->content.value_or(""));
        isTextViewEmpty_ = false;
    } else {
        showPlaceholder();
    }
    editArea->addSubview(textView_);
    view()->addSubview(editArea);

    auto heading = std::make_shared<platform::View>(Rect(0, top + 120, 320, 24));
    divIcon_ = std::make_shared<platform::View>(Rect(0, 6, 15, 10));
    divIcon_->setBackgroundColor(rgb(10, 171, 255));
    heading->addSubview(divIcon_);
    const std::string title = tasktext::localized("task_sample");
    // The label is sized from the measured title width w, and the line fills the rest of the 320
    // width. For example, w 60 gives a label 80 wide at x 15 and a line from x 95 that is 225
    // wide.
    const double w = platform::measureText(title, platform::Font::system(12)).width;
    divLabel_ = std::make_shared<platform::Label>(Rect(15, 0, w + 20, 24));
    divLabel_->setBackgroundColor(platform::Color::clear());
    divLabel_->setFont(platform::Font::system(12));
    divLabel_->setTextColor(rgb(10, 171, 255));
    divLabel_->setText(title);
    heading->addSubview(divLabel_);
    divLine_ = std::make_shared<platform::View>(Rect(w + 35, 12, 285 - w, 0.5));
    divLine_->setBackgroundColor(rgb(10, 171, 255));
    heading->addSubview(divLine_);
    view()->addSubview(heading);

    auto exampleArea = std::make_shared<platform::View>(Rect(0, top + 144, 320, 136));
    bannerView_ = platform::construct<BannerPagerView>(Rect(10, 10, 300, 116));
    bannerView_->setBackgroundColor(platform::Color::white());
    bannerView_->setDataSource(std::weak_ptr<BannerPagerDataSource>(self()));
    bannerView_->setInterval(kBannerInterval);
    // The pager changes page every kBannerInterval and does not follow touches.
    bannerView_->setFollowsTouches(false);
    exampleArea->addSubview(bannerView_);
    view()->addSubview(exampleArea);

    sendButton_ = std::make_shared<platform::Button>(Rect(252, kNavBarContentTop, 68, 44));
    sendButton_->setImage(platform::Image::named("task_send1@2x", {48, 28}));
    sendButton_->setImage(platform::Image::named("task_send2@2x", {48, 28}), platform::ControlState::Highlighted);
    sendButton_->setImageEdgeInsets({8, 10, 8, 10});
    sendButton_->addAction(platform::ControlEvent::TouchUpInside, [weak](const std::shared_ptr<platform::Control>&) {
        if (auto screen = weak.lock()) screen->onSendClicked();
    });
    addNavBarRightButton(sendButton_);
    // onSendClicked later asks sendGuard_ through tap() what a tap on this button may do.
    sendGuard_.attach(sendButton_);
    bringNavBarToFront();
}

void VLTaskEditTextViewController::viewDidLoad() {
    BaseViewController::viewDidLoad();
    std::weak_ptr<VLTaskEditTextViewController> weak = self();
    auto user = AppServices::shared().currentUser();
    // When signed out, no cache is read, but the fetch still runs.
    if (auto database = user ? user->socialDatabase : nullptr) {
        platform::DispatchQueue::global()->async([weak, database] {
            // The cache is read on a global queue through the database's own queue. An empty cache
            // changes nothing on screen.
            auto cached = DBTaskTable::getAllSamples(*database->queue());
            if (cached.empty()) return;
            platform::DispatchQueue::main()->async([weak, cached = std::move(cached)]() mutable {
                auto screen = weak.lock();
                // Examples just fetched are newer than the cache.
                if (screen && !screen->fetchedSamplesShown_) screen->showSamples(std::move(cached));
            });
        });
    }
    // The fetch starts at once, so it may finish before or after the cache read.
    loadSamples();
}

void VLTaskEditTextViewController::viewWillAppear(bool animated) {
    BaseViewController::viewWillAppear(animated);
    AnalyticsUtils::beginPage(kPageName);
    bannerView_->viewWillAppear();
}

void VLTaskEditTextViewController::viewDidDisappear(bool animated) {
    BaseViewController::viewDidDisappear(animated);
    AnalyticsUtils::endPage(kPageName);
    bannerView_->viewDidDisappear();
}

// --- examples ------------------------------------------------------------------------

void VLTaskEditTextViewController::loadSamples() {
    std::weak_ptr<VLTaskEditTextViewController> weak = self();
    HttpUtils::doGet(
        TaskRequests::askNews(),
        [weak](std::string bytes) {
            // The user is read when the answer arrives, so the examples are stored in the database
            // of whoever is signed in then.
            auto user = AppServices::shared().currentUser();
            auto database = user ? user->socialDatabase : nullptr;
            // The examples are pages of their own and their answer runs to
            // megabytes: reading, decoding and storing it is no work for the
            // main thread. One serial queue keeps two answers in their order.
            samplesQueue()->async([weak, database, bytes = std::move(bytes)] {
                // parseUntrustedJson marks bytes it cannot read as discarded. The notice is shown
                // only if the view is loaded.
                auto array = platform::parseUntrustedJson(bytes);
                if (array.is_discarded()) {
                    // The examples shown so far stay.
                    platform::DispatchQueue::main()->async([weak] {
                        auto screen = weak.lock();
                        if (screen && screen->isViewLoaded()) UnreadableAnswer::show(screen->view());
                    });
                    return;
                }
                // A result that is not an array, or one with no readable examples, is dropped
                // silently, and the cache and the pages shown stay.
                if (!array.is_array()) return;
                auto samples = JsonUtils::parseTaskSampleArrayFromArray(array);
                if (samples.empty()) return;
                if (database) {
                    // The cache is replaced as a whole, removing the old examples before the new
                    // ones are added. This happens only when at least one example parsed.
                    DBTaskTable::removeAllSamples(*database->queue());
                    DBTaskTable::addSamples(samples, *database->queue());
                }
                platform::DispatchQueue::main()->async([weak, samples = std::move(samples)]() mutable {
                    auto screen = weak.lock();
                    if (!screen) return;
                    // The flag is set before showing, so a cache read that finishes later is
                    // ignored.
                    screen->fetchedSamplesShown_ = true;
                    screen->showSamples(std::move(samples));
                });
            });
        },
        [weak](const platform::Error& error) {
            if (auto screen = weak.lock()) HttpUtils::ShowAlertWithText(error.localizedDescription, screen->view());
        });
}

const std::shared_ptr<platform::DispatchQueue>& VLTaskEditTextViewController::samplesQueue() {
    // A function-local static: the serial queue is created once, on first use, and is then shared
    // by every screen.
    static const auto queue = platform::DispatchQueue::serial("tasks.samples");
    return queue;
}

void VLTaskEditTextViewController::showSamples(std::vector<std::shared_ptr<DBTaskSampleItem>> samples) {
    // sampleViews_ is kept, so an example whose id was already loaded reuses its page instead of
    // loading again.
    samples_ = std::move(samples);
    bannerView_->reloadDataFromFirstPage();
}

std::shared_ptr<platform::View> VLTaskEditTextViewController::pageAtIndex(BannerPagerView&, int index) {
    // An index out of range gives no page.
    if (index < 0 || std::size_t(index) >= samples_.size()) return nullptr;
    const auto& sample = samples_[std::size_t(index)];
    const Rect frame(0, 0, bannerView_->frame().width(), bannerView_->frame().height());
    const std::string id = sample->sampleID.value_or("");
    auto found = sampleViews_.find(id);
    // A page already built for this sample id only gets its frame updated and is not loaded again.
    if (found != sampleViews_.end()) {
        found->second->setFrame(frame);
        return found->second;
    }
    auto page = std::make_shared<platform::WebView>(frame);
    page->setDelegate(std::weak_ptr<platform::WebViewDelegate>(self()));
    page->setTag(index);
    // Laid out at the example size from the start: the size set again when
    // the page has loaded then changes nothing, and the page is laid out once.
    page->setTextSizeFactor(kTextSizePercent / 100.0);
    // The page shares the sample's text, which is never changed once read:
    // an example runs to megabytes.
    if (sample->content)
        page->loadHTMLString(std::shared_ptr<const std::string>(sample, &*sample->content), "");
    else
        page->loadHTMLString(std::string(), "");
    sampleViews_[id] = page;
    return page;
}

void VLTaskEditTextViewController::didFinishLoad(platform::WebView& page) {
    // The web view runs no scripts: the text size a page script would set
    // is asked of the view itself.
    page.setTextSizeFactor(kTextSizePercent / 100.0);
}

// Gives the page's text size as a rounded percent; for example, a factor of 1.15 gives 115.
int VLTaskEditTextViewController::textSizeOf(const platform::WebView& page) const {
    return int(std::lround(page.textSizeFactor() * 100));
}

// --- the text ------------------------------------------------------------------------

void VLTaskEditTextViewController::showPlaceholder() {
    // The placeholder uses grey 12-point text with the upload hint. isTextViewEmpty_ makes
    // onSendClicked treat it as no text.
    textView_->setFont(platform::Font::system(12));
    textView_->setTextColor(rgb(134, 137, 137));
    textView_->setText(tasktext::localized("task_upload_limit"));
    isTextViewEmpty_ = true;
}

bool VLTaskEditTextViewController::shouldBeginEditing(platform::TextView& view) {
    // The first edit after the placeholder clears it and switches to the input style. After that,
    // editing starts without changes.
    if (&view == textView_.get() && isTextViewEmpty_) {
        isTextViewEmpty_ = false;
        textView_->setFont(platform::Font::system(16));
        textView_->setTextColor(platform::Color::black());
        textView_->setText("");
    }
    return true;
}

void VLTaskEditTextViewController::didEndEditing(platform::TextView& view) {
    // Leaving the view empty brings the placeholder back.
    if (&view == textView_.get() && textView_->text().empty()) showPlaceholder();
}

bool VLTaskEditTextViewController::shouldChangeText(platform::TextView& view, platform::TextRange range,
                                                    const std::string& replacement) {
    // The return key is Done, so a newline ends editing and is never inserted.
    if (replacement == "\n") {
        view.resignFirstResponder();
        return false;
    }
    // Deletions, whose replacement is empty, are always allowed, and other text views pass
    // unchecked.
    if (&view != textView_.get() || replacement.empty()) return true;
    // TextLimit decides whether the insertion fits. If it does not, the notice is shown and the
    // change is refused.
    if (TextLimit::allowsInsertion(view.text(), range, replacement)) return true;
    HttpUtils::ShowAlertWithText(tasktext::localized("label_content_out_of_limit"), this->view());
    return false;
}

// --- sending -------------------------------------------------------------------------

void VLTaskEditTextViewController::onSendClicked() {
    auto user = AppServices::shared().currentUser();
    if (!user) {
        AppServices::shared().goToLogin(self());
        return;
    }
    const std::string text = isTextViewEmpty_ ? std::string() : textView_->text();
    // Length is counted in UTF-16 units: "abcd" (4) is refused and "abcde" (5) may be sent. The
    // placeholder counts as empty.
    if (platform::utf16Length(text) <= 4) {
        HttpUtils::ShowAlertWithText(tasktext::localized("task_text_limit"), view());
        return;
    }
    // Nothing ignores the tap. Reread looks for an earlier send instead of publishing again. Any
    // other result publishes.
    const auto tap = sendGuard_.tap();
    if (tap == SendGuard::Tap::Nothing) return;
    textView_->resignFirstResponder();
    waiting_.show(view(), tasktext::localized("label_uploading"));
    if (tap == SendGuard::Tap::Reread) return lookForSentTask(text);
    // The start time lets lookForSentTask search for tasks newer than this send.
    sendStartedAt_ = platform::RunLoop::main().now();
    std::weak_ptr<VLTaskEditTextViewController> weak = self();
    TaskPublisher::publish(user, text, 0, 1, "0", [weak, text](const TaskPublisher::Outcome& outcome) {
        auto screen = weak.lock();
        if (!screen) return;
        using Kind = TaskPublisher::Outcome::Kind;
        // When the answer is lost, the guard is told and the waiting window stays up while the
        // list is searched. Only a transport failure shows its message.
        if (outcome.answerLost()) {
            screen->sendGuard_.lost();
            if (outcome.kind == Kind::TransportFailure)
                HttpUtils::ShowAlertWithText(outcome.errorMessage, screen->view());
            return screen->lookForSentTask(text);
        }
        screen->waiting_.hide();
        // Any answered outcome hides the waiting window and informs the guard. Published opens the
        // task, Refused shows a notice, and any other kind is silent.
        screen->sendGuard_.answered();
        switch (outcome.kind) {
            case Kind::Published: screen->published(outcome.taskID, text); break;
            case Kind::Refused:
                HttpUtils::ShowAlertWithText(tasktext::localized("task_publish_fail"), screen->view());
                break;
            default: break;
        }
    });
}

void VLTaskEditTextViewController::lookForSentTask(const std::string& text) {
    std::weak_ptr<VLTaskEditTextViewController> weak = self();
    TaskPublisher::lookFor(AppServices::shared().currentUser(), text, sendStartedAt_,
                           [weak, text](const TaskPublisher::Lookup& lookup) {
                               auto screen = weak.lock();
                               if (!screen) return;
                               screen->waiting_.hide();
                               // The guard is told whether the list could be read.
                               screen->sendGuard_.listRead(lookup.read);
                               // It arrived: shown as published, not offered again.
                               if (!lookup.taskID.empty()) screen->published(lookup.taskID, text);
                           });
}

void VLTaskEditTextViewController::published(const std::string& taskID, const std::string& text) {
    std::weak_ptr<VLTaskEditTextViewController> weak = self();
    // The detail task is built locally once the success alert closes, from the returned id, the
    // text and the current user. The author fields stay unset when signed out.
    HttpUtils::ShowAlertWithText(tasktext::localized("task_publish_success"), view(), [weak, taskID, text] {
        if (!weak.lock()) return;
        auto user = AppServices::shared().currentUser();
        auto task = std::make_shared<DBTaskItem>();
        task->taskID = taskID;
        task->taskType = 1;
        if (user) {
            task->userID = user->userID;
            task->userName = user->userName;
            task->iconUrl = user->iconUrl;
        }
        task->postTime = tasktext::nowText();
        task->content = text;
        // An empty stream and duration 0 mark the task as text-only.
        task->streamUrl = std::string();
        task->streamDuration = 0;
        task->commentScore = 0;
        // It starts with status 1 and no answers; adopting in the detail screen later sets status
        // 2.
        task->taskStatus = 1;
        task->adoptID = std::string("0");
        auto detail = std::make_shared<VLTaskDetailViewController>();
        detail->setTask(task);
        // After the detail screen is pushed, kUpdateNoticeNotification is posted for its
        // observers.
        detail->makeReturnToRoot();
        VLController::sharedInstance().pushViewController(detail);
        platform::NotificationCenter::defaultCenter().post(kUpdateNoticeNotification);
    });
}
