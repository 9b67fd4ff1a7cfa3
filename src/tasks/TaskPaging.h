#pragma once

#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "common/QeRefreshBaseView.h"

// Whether someone is signed in for a refresh that just began; when nobody
// is, the refresh ends and the login opens from screen.
bool taskRefreshSignedIn(QeRefreshBaseView& refresh, const std::shared_ptr<platform::ViewController>& screen);

// The pull-up (next page) block of a paged task screen: the login while
// nobody is signed in, nothing while the list is empty, else the page after
// the last item's id. Screen's `items` list and `loadMore` may be private:
// the screen names them from inside.
template <class Screen, class Item>
QeRefreshBaseView::Block taskNextPageBlock(std::weak_ptr<Screen> screen,
                                           std::vector<std::shared_ptr<Item>> Screen::*items,
                                           std::optional<std::string> Item::*id,
                                           void (Screen::*loadMore)(QeRefreshBaseView&, const std::string&)) {
    return [screen, items, id, loadMore](QeRefreshBaseView& footer) {
        auto shown = screen.lock();
        if (!shown) return;
        if (!taskRefreshSignedIn(footer, shown)) return;
        const auto& list = (*shown).*items;
        if (list.empty()) {
            footer.endRefreshing();
            return;
        }
        ((*shown).*loadMore)(footer, ((*list.back()).*id).value_or(""));
    };
}
