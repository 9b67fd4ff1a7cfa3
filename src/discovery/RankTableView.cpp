/*
 * Fetches one chart's songs from tbUrl into dataArr_, which the owning controller reads for rows
 * and cells. loadData does nothing once loaded_ is set; otherwise it replaces any request in
 * flight.
 */
#include "discovery/RankTableView.h"

#include "discovery/DiscoveryRequests.h"
#include "platform/foundation/JsonLimits.h"

RankTableView::RankTableView(platform::Rect frame, std::weak_ptr<platform::View> rootView)
    : TableView(frame), rootView_(std::move(rootView)) {}

RankTableView::~RankTableView() {
    if (operation_) operation_->cancel();
}

void RankTableView::loadData() {
    if (loaded_) return;
    if (auto root = rootView_.lock(); root && !progress_) {
        progress_ = HttpUtils::showProgressDialog(discovery::text("label_loading"), root);
        progress_->setTag(1000);
    }
    if (operation_) operation_->cancel();
    std::weak_ptr<RankTableView> weak = std::static_pointer_cast<RankTableView>(shared_from_this());
    auto handle = std::make_shared<HttpUtils::Handle>();
    // Both callbacks run this first. It drops the answer unless the table still exists and its
    // request is still operation_, so a superseded request's answer is ignored; otherwise it
    // clears operation_ and hides the overlay.
    auto finish = [weak, handle]() -> std::shared_ptr<RankTableView> {
        auto self = weak.lock();
        if (!self || self->operation_ != *handle) return nullptr;
        self->operation_.reset();
        if (self->progress_) HttpUtils::hideProgressDialog(self->progress_);
        self->progress_.reset();
        return self;
    };
    operation_ = HttpUtils::doGet(
        tbUrl,
        [finish](const std::string& bytes) {
            auto self = finish();
            if (!self) return;
            auto answer = platform::parseUntrustedJson(bytes);
            if (!answer.is_array() || answer.empty()) return;
            self->dataArr_ = std::move(answer);
            if (auto delegate = self->rankDelegate_.lock()) delegate->tableviewShouldReloadData(*self);
            self->loaded_ = true;
        },
        [finish](const platform::Error&) { finish(); });
    *handle = operation_;
}
