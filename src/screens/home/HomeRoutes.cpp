#include "screens/home/HomeRoutes.h"

#include "platform/ui/Animation.h"
#include "platform/ui/NavigationController.h"
#include "player/Track.h"
#include "screens/home/MultiResultViewController.h"
#include "screens/home/PendingScreenViewController.h"
#include "screens/home/SingleResultViewController.h"
#include "screens/home/TextSearchViewController.h"
#include "shell/VLController.h"

namespace {

std::shared_ptr<PendingScreenViewController> pushPending(const std::string& screen, const std::string& subject,
                                                         bool animated = true) {
    auto pending = PendingScreenViewController::create(screen, subject);
    VLController::sharedInstance().pushViewController(pending, animated);
    return pending;
}

}  // namespace

HomeRoutes HomeRoutes::defaults() {
    HomeRoutes routes;
    routes.presentSingle = [](const std::shared_ptr<platform::ViewController>& presenter,
                              const std::shared_ptr<Track>& track, bool fromRecorder) {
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
    routes.showHistory = [](bool showAutoFirst, std::weak_ptr<HistoryViewDelegate>) {
        // Pushed without the standard slide: the history comes up from the
        // bottom, 0.4 seconds, easing out.
        auto pending = pushPending("HistoryViewController", showAutoFirst ? "auto" : "manual", false);
        auto slide = platform::Animation::basic("position.y");
        auto center = pending->view()->center();
        slide->fromValue = center.y + pending->view()->frame().size.height;
        slide->toValue = center.y;
        slide->duration = 0.4;
        slide->curve = platform::AnimationCurve::EaseOut;
        pending->view()->addAnimation(slide, "moveIn");
    };
    routes.showTaskComposer = [] { pushPending("VLTaskEditViewController", "temp.caf"); };
    return routes;
}
