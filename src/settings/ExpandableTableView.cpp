/*
 * Wraps a table view and forwards its data and delegate calls to an ExpandableTableViewDelegate
 * held weakly, keeping at most one section open in open_. Rows are reported only for the open
 * section, so closed sections show just their headers. Each header view from the delegate gets a
 * tap recognizer that calls toggleSection, which tells the delegate, updates open_ and reloads the
 * affected sections.
 */
#include "settings/ExpandableTableView.h"

#include "platform/ui/TapGestureRecognizer.h"

// Hooking up the table needs shared_from_this, which cannot be used inside a constructor, so this
// waits until construction is done.
void ExpandableTableView::didConstruct() {
    auto self = std::static_pointer_cast<ExpandableTableView>(shared_from_this());
    addSubview(table_);
    table_->setDataSource(std::weak_ptr<platform::TableViewDataSource>(self));
    table_->setDelegate(std::weak_ptr<platform::TableViewDelegate>(self));
}

ExpandableTableView::ExpandableTableView(platform::ConstructionKey, platform::Rect frame) : View(frame) {
    table_ = std::make_shared<platform::TableView>(platform::Rect(0, 0, frame.width(), frame.height()));
    table_->setAutoresizingMask(platform::Autoresizing::FlexibleWidth | platform::Autoresizing::FlexibleHeight);
    table_->setSeparatorStyle(platform::TableView::SeparatorStyle::None);
}

void ExpandableTableView::reloadData() { table_->reloadData(); }

// Delegate calls come in the order select, close, open, each before open_ changes. With section 2
// open, tapping 5 calls willCloseHeader(2) and willOpenHeader(5), sets open_ to 5 and reloads
// sections 2 and 5. Tapping 5 again calls willCloseHeader(5), clears open_ and reloads only 5.
void ExpandableTableView::toggleSection(int section) {
    auto d = delegate_.lock();
    if (d) d->didSelectHeader(*this, section);
    std::vector<int> changed;
    if (open_ && *open_ == section) {
        if (d) d->willCloseHeader(*this, section);
        open_.reset();
        changed.push_back(section);
    } else {
        if (open_) {
            if (d) d->willCloseHeader(*this, *open_);
            changed.push_back(*open_);
        }
        if (d) d->willOpenHeader(*this, section);
        open_ = section;
        changed.push_back(section);
    }
    table_->reloadSections(changed);
}

int ExpandableTableView::numberOfSections(platform::TableView&) {
    auto d = delegate_.lock();
    return d ? d->numberOfSections(*this) : 0;
}

int ExpandableTableView::numberOfRows(platform::TableView&, int section) {
    auto d = delegate_.lock();
    return d && isOpen(section) ? d->numberOfRows(*this, section) : 0;
}

std::shared_ptr<platform::TableViewCell> ExpandableTableView::cellForRow(platform::TableView&,
                                                                        platform::IndexPath path) {
    auto d = delegate_.lock();
    // Without a delegate the table still gets a blank cell rather than none.
    return d ? d->cellForRow(*this, path) : std::make_shared<platform::TableViewCell>();
}

std::optional<double> ExpandableTableView::heightForRow(platform::TableView&, platform::IndexPath path) {
    auto d = delegate_.lock();
    return d ? std::optional<double>(d->heightForRow(*this, path)) : std::nullopt;
}

std::optional<double> ExpandableTableView::heightForHeader(platform::TableView&, int section) {
    auto d = delegate_.lock();
    return d ? std::optional<double>(d->heightForHeader(*this, section)) : std::nullopt;
}

std::shared_ptr<platform::View> ExpandableTableView::viewForHeader(platform::TableView&, int section) {
    auto d = delegate_.lock();
    if (!d) return nullptr;
    auto header = d->viewForHeader(*this, section);
    if (!header) return nullptr;
    header->setUserInteractionEnabled(true);
    auto tap = std::make_shared<platform::TapGestureRecognizer>();
    std::weak_ptr<ExpandableTableView> weak = std::static_pointer_cast<ExpandableTableView>(shared_from_this());
    // The closure captures the section number fixed when the header is made, and a weak pointer so
    // the header does not keep this view alive.
    tap->addAction([weak, section](platform::GestureRecognizer&) {
        if (auto self = weak.lock()) self->toggleSection(section);
    });
    header->addGestureRecognizer(tap);
    return header;
}

void ExpandableTableView::didSelectRow(platform::TableView&, platform::IndexPath path) {
    if (auto d = delegate_.lock()) d->didSelectRow(*this, path);
}
