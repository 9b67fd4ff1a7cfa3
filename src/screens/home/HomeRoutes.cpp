/*
 * Wires each route to a lambda that opens one screen. Three routes push onto the shared
 * VLController's navigation stack, the history is opened through HistoryViewController, and a
 * single song is presented over the given presenter.
 */
#include "screens/home/HomeRoutes.h"

#include "library/HistoryViewController.h"
#include "tasks/VLTaskEditViewController.h"

#include "platform/ui/Animation.h"
#include "platform/ui/NavigationController.h"
#include "player/Track.h"
#include "screens/home/MultiResultViewController.h"
#include "screens/home/SingleResultViewController.h"
#include "screens/home/TextSearchViewController.h"
#include "kit/VLController.h"

HomeRoutes HomeRoutes::defaults() {
    HomeRoutes routes;
    routes.presentSingle = [](const std::shared_ptr<platform::ViewController>& presenter,
                              const std::shared_ptr<Track>& track, bool fromRecorder) {
        // A null track opens nothing.
        if (track) SingleResultViewController::presentSingleWithTrack(presenter, track, fromRecorder);
    };
    routes.showMultiResult = [](const std::string& answer) {
        auto multi = std::make_shared<MultiResultViewController>();
        multi->setResultStr(answer);
        VLController::sharedInstance().pushViewController(multi);
    };
    routes.showTextSearch = [] {
        VLController::sharedInstance().pushViewController(std::make_shared<TextSearchViewController>());
    };
    routes.showHistory = [](bool showAutoFirst, std::weak_ptr<HistoryViewDelegate> delegate) {
        HistoryViewController::goToHistory(showAutoFirst, std::move(delegate));
    };
    routes.showTaskComposer = [] {
        // No task item is passed, so the composer is given no existing task.
        VLController::sharedInstance().pushViewController(VLTaskEditViewController::initWithTaskItem(nullptr));
    };
    return routes;
}
