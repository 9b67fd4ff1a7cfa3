#include "support/app/ScreenHost.h"

#include <gtest/gtest.h>

#include <functional>

#include "platform/foundation/Localization.h"
#include "platform/foundation/RunLoop.h"
#include "platform/ui/Overlay.h"
#include "kit/VLController.h"
#include "storage/SocialDatabase.h"
#include "support/AnswersHandled.h"
#include "support/RealTimeBound.h"
#include "support/RestsOnThePixelGrid.h"

namespace testsupport {

namespace {

bool pumpUntil(const std::function<bool()>& pred, double realSeconds) {
    return platform::RunLoop::main().runUntil(pred, platform::seconds(realSeconds));
}

}  // namespace

ScreenHost::~ScreenHost() {
    closeWindow();
    stopServer();
    signOutUser();
}

void ScreenHost::showRoot(const std::shared_ptr<platform::NavigationController>& stack, const WindowShape& shape) {
    nav = stack;
    // This only hides the bar: a shape with barHidden false leaves the stack's bar as it was.
    if (shape.barHidden) nav->setNavigationBarHidden(true);
    makeWindow(nav, shape);
    VLController::sharedInstance().setRootNavigationController(nav);
    driver = std::make_unique<platform::TestDriver>(window);
}

void ScreenHost::showScreen(const std::shared_ptr<platform::ViewController>& screen, const WindowShape& shape) {
    makeWindow(screen, shape);
    driver = std::make_unique<platform::TestDriver>(window);
}

void ScreenHost::makeWindow(const std::shared_ptr<platform::ViewController>& root, const WindowShape& shape) {
    window = shape.frame ? std::make_shared<platform::Window>(*shape.frame) : std::make_shared<platform::Window>();
    window->setRootViewController(root);
    window->makeKeyAndVisible();
    frameCheck_.start();
}

void ScreenHost::closeWindow() {
    // Findings are reported while the driver still exists; expectRestedOnThePixelGrid does nothing
    // once it has been reset.
    frameCheck_.report();
    expectRestedOnThePixelGrid(driver.get(), offGrid);
    driver.reset();
    // Only a stack registered through showRoot is taken off the singleton; a plain screen never
    // was registered.
    if (nav) VLController::sharedInstance().setRootNavigationController(nullptr);
    nav.reset();
    window.reset();
}

standin::StandinServer& ScreenHost::startServer() {
    server = std::make_unique<standin::StandinServer>();
    answering_ = server.get();
    return *server;
}

void ScreenHost::stopServer() {
    if (answering_ == server.get()) answering_ = nullptr;
    server.reset();
    services_.clear();
}

const HostUser& ScreenHost::signInUser(const std::string& uid, const std::string& token, const std::string& name) {
    auto queue = SocialDatabase::openQueueForUser(uid);
    signedInUser = HostUser{uid, token, name, queue, std::make_shared<SocialDatabase>(queue, uid)};
    return *signedInUser;
}

void ScreenHost::settle(double seconds) {
    // Time advances in four equal steps, each followed by a short real pump: settle(1) moves the
    // clock 0.25 s at a time, so work one step schedules runs in the next.
    for (int i = 0; i < 4; ++i) {
        platform::RunLoop::main().advanceSeconds(seconds / 4);
        pumpUntil([] { return false; }, 0.02);
    }
    // What the time let come to rest rests on the pixel grid (said when
    // the window closes).
    if (driver) driver->checkResting();
}

void ScreenHost::push(const std::shared_ptr<platform::ViewController>& screen) {
    nav->pushViewController(screen, false);
    settle();
}

void ScreenHost::waitForAnswers(const std::string& path, std::size_t n, double realSeconds) {
    ASSERT_TRUE(answering_) << "no stand-in answers";
    const double bound = realSeconds > 0 ? realSeconds : realTimeBound(kWaitSeconds);
    // An ASSERT in a void method returns from that method only; the test's body goes on after such
    // a failure.
    ASSERT_TRUE(pumpUntil([&] { return answersHandled(*answering_, path, n); }, bound)) << path;
    settle(0.2);
    pumpUntil([] { return false; }, 0.1);
    settle(0.2);
}

bool ScreenHost::showsMessage(const std::string& message) const {
    if (message.empty() || !window) return false;
    // Searches recursively from the window down, matching a showing overlay by its detail or title
    // text.
    std::function<bool(const std::shared_ptr<platform::View>&)> search = [&](const std::shared_ptr<platform::View>& v) {
        if (auto overlay = std::dynamic_pointer_cast<platform::Overlay>(v))
            if (overlay->isShowing() &&
                (overlay->detailLabel().text() == message || overlay->titleLabel().text() == message))
                return true;
        for (const auto& child : v->subviews())
            if (search(child)) return true;
        return false;
    };
    return search(window);
}

std::vector<std::string> ScreenHost::overlayTexts(const std::shared_ptr<platform::View>& view) {
    std::vector<std::string> texts;
    // Looks at direct children only, showing or not, in subview order.
    for (const auto& child : view->subviews())
        if (auto overlay = std::dynamic_pointer_cast<platform::Overlay>(child))
            texts.push_back(overlay->detailLabel().text());
    return texts;
}

std::string ScreenHost::text(const char* key) { return platform::Localization::shared().string(key); }

}  // namespace testsupport
