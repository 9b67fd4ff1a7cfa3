#include "screens/home/HomeRoutes.h"

#include <nlohmann/json.hpp>

#include "platform/ui/Animation.h"
#include "platform/ui/NavigationController.h"
#include "player/Track.h"
#include "screens/home/PendingScreenViewController.h"
#include "shell/VLController.h"

namespace {

std::shared_ptr<PendingScreenViewController> pushPending(const std::string& screen, const std::string& subject,
                                                         bool animated = true) {
    auto pending = PendingScreenViewController::create(screen, subject);
    VLController::sharedInstance().pushViewController(pending, animated);
    return pending;
}

// The songs of an answer, one "title — artist" per line.
std::string describeAnswer(const std::string& answer) {
    auto json = nlohmann::json::parse(answer, nullptr, false);
    if (!json.is_array()) return answer;
    std::string out;
    for (const auto& song : json) {
        if (!song.is_object()) continue;
        if (!out.empty()) out += "\n";
        auto text = [&song](const char* key) {
            auto it = song.find(key);
            return it != song.end() && it->is_string() ? it->get<std::string>() : std::string();
        };
        out += text("name") + " — " + text("artist_name");
    }
    return out;
}

}  // namespace

HomeRoutes HomeRoutes::defaults() {
    HomeRoutes routes;
    routes.presentSingle = [](const std::shared_ptr<platform::ViewController>&, const std::shared_ptr<Track>& track,
                              bool) {
        if (track) pushPending("SingleResultViewController", PendingScreenViewController::describe(*track));
    };
    routes.showMultiResult = [](const std::string& answer) {
        pushPending("MultiResultViewController", describeAnswer(answer));
    };
    routes.showTextSearch = [] { pushPending("TextSearchViewController", ""); };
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
