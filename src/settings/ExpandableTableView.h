#pragma once

#include <memory>
#include <optional>

#include "platform/ui/TableView.h"

class ExpandableTableView;

// What an expandable table asks of its owner: sections whose headers open
// and close them, rows shown only under the open header.
class ExpandableTableViewDelegate {
public:
    virtual ~ExpandableTableViewDelegate() = default;
    virtual int numberOfSections(ExpandableTableView&) = 0;
    virtual int numberOfRows(ExpandableTableView&, int section) = 0;
    virtual double heightForHeader(ExpandableTableView&, int section) = 0;
    virtual std::shared_ptr<platform::View> viewForHeader(ExpandableTableView&, int section) = 0;
    virtual double heightForRow(ExpandableTableView&, platform::IndexPath path) = 0;
    virtual std::shared_ptr<platform::TableViewCell> cellForRow(ExpandableTableView&, platform::IndexPath path) = 0;
    // Told before a header opens or closes.
    virtual void willOpenHeader(ExpandableTableView&, int /*section*/) {}
    virtual void willCloseHeader(ExpandableTableView&, int /*section*/) {}
    virtual void didSelectHeader(ExpandableTableView&, int /*section*/) {}
    virtual void didSelectRow(ExpandableTableView&, platform::IndexPath /*path*/) {}
};

// A two-level list: every section starts closed; a tap on a closed header
// opens it and closes the open one, a tap on the open header closes it.
class ExpandableTableView : public platform::View,
                            public platform::TableViewDataSource,
                            public platform::TableViewDelegate {
public:
    ExpandableTableView(platform::ConstructionKey, platform::Rect frame);

    void setDelegate(std::weak_ptr<ExpandableTableViewDelegate> d) { delegate_ = std::move(d); }
    const std::shared_ptr<platform::TableView>& tableView() const { return table_; }
    std::optional<int> openSection() const { return open_; }
    bool isOpen(int section) const { return open_ && *open_ == section; }
    // What a tap on the header does.
    void toggleSection(int section);
    void reloadData();

    // TableViewDataSource / TableViewDelegate
    int numberOfSections(platform::TableView&) override;
    int numberOfRows(platform::TableView&, int section) override;
    std::shared_ptr<platform::TableViewCell> cellForRow(platform::TableView&, platform::IndexPath path) override;
    std::optional<double> heightForRow(platform::TableView&, platform::IndexPath path) override;
    std::optional<double> heightForHeader(platform::TableView&, int section) override;
    std::shared_ptr<platform::View> viewForHeader(platform::TableView&, int section) override;
    void didSelectRow(platform::TableView&, platform::IndexPath path) override;

private:
    void didConstruct() override;

    std::shared_ptr<platform::TableView> table_;
    std::weak_ptr<ExpandableTableViewDelegate> delegate_;
    std::optional<int> open_;
};
