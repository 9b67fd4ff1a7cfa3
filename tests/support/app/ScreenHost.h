#pragma once

#include <cstddef>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "platform/ui/NavigationController.h"
#include "platform/ui/TableView.h"
#include "platform/ui/TestDriver.h"
#include "platform/ui/Window.h"
#include "standin/StandinServer.h"
#include "support/RestsOnThePixelGrid.h"
#include "support/app/FrameCheckOnRequest.h"

class DatabaseQueue;
class SocialDatabase;

namespace testsupport {

// How the window is opened: its frame (the default window's when unset) and,
// for a navigation stack, whether its bar is hidden because the screens draw
// their own.
struct WindowShape {
    std::optional<platform::Rect> frame;
    bool barHidden = true;
};

// A user signed in on the client side: the account and its own database.
struct HostUser {
    std::string uid;
    std::string token;
    std::string name;
    std::shared_ptr<DatabaseQueue> queue;
    std::shared_ptr<SocialDatabase> database;
};

// What a screen test stands on, beside its platform test: a window whose root
// is a navigation stack (the one the navigation singleton pushes on), a driver
// that taps through SDL's event path, the stand-in service with the services
// that answer through it, and a signed-in user. Each part is closed in an
// order that keeps late answers harmless: the window and its screens first,
// then the server, then the services it answered with.
class ScreenHost {
public:
    ScreenHost(const ScreenHost&) = delete;
    ScreenHost& operator=(const ScreenHost&) = delete;

protected:
    ScreenHost() = default;
    ~ScreenHost();

    // Shows the stack (its bar hidden unless the shape says otherwise) as the
    // window's root and the navigation singleton's root.
    template <typename Stack>
    std::shared_ptr<Stack> openWindow(std::shared_ptr<Stack> stack, WindowShape shape = {}) {
        showRoot(stack, shape);
        return stack;
    }
    // Shows a plain screen as the window's root, for screens presented over
    // it; there is no navigation stack then.
    template <typename Screen>
    std::shared_ptr<Screen> openWindowOnScreen(std::shared_ptr<Screen> screen, WindowShape shape = {}) {
        showScreen(screen, shape);
        return screen;
    }
    void closeWindow();

    // Starts a stand-in of the host's own on an ephemeral port.
    standin::StandinServer& startServer();
    // A service that answers through the host's server; it stays alive until
    // the server has stopped.
    template <typename Service>
    Service& attachService() {
        auto service = std::make_shared<Service>(*server);
        services_.push_back(service);
        return *service;
    }
    // A stand-in the fixture owns itself, for waitForAnswers().
    void answerWith(standin::StandinServer& other) { answering_ = &other; }
    void stopServer();

    // Signs the user in on the client side, with its own database.
    const HostUser& signInUser(const std::string& uid, const std::string& token, const std::string& name);
    void signOutUser() { signedInUser.reset(); }

    // Lets animations end and quick answers arrive on the manual clock.
    void settle(double seconds = 1);
    void push(const std::shared_ptr<platform::ViewController>& screen);
    std::shared_ptr<platform::ViewController> topScreen() const { return nav->topViewController(); }
    // Waits (in real time, pumping the loop) until the stand-in has had n
    // requests to path and their answers were handled; a test that serves a
    // large answer gives a bound scaled for its work.
    void waitForAnswers(const std::string& path, std::size_t n = 1, double realSeconds = 0);
    // Whether a one-second message (or the waiting overlay) with this text is on the screen now.
    bool showsMessage(const std::string& message) const;
    // The texts of the one-second messages directly over the view, oldest first.
    static std::vector<std::string> overlayTexts(const std::shared_ptr<platform::View>& view);
    // Lays the window out so tables hold the cells of their visible rows.
    template <typename Cell>
    std::shared_ptr<Cell> visibleCell(const std::shared_ptr<platform::TableView>& table, int row, int section = 0) {
        window->layoutIfNeeded();
        return std::dynamic_pointer_cast<Cell>(table->cellForRow(platform::IndexPath{section, row}));
    }
    static std::string text(const char* key);

    // Whether views resting off the pixel grid fail the test (the default)
    // or are only noted, for screens not yet brought onto the grid.
    OffGrid offGrid = OffGrid::Fails;

    std::shared_ptr<platform::Window> window;
    std::shared_ptr<platform::NavigationController> nav;
    std::unique_ptr<platform::TestDriver> driver;
    std::unique_ptr<standin::StandinServer> server;
    std::optional<HostUser> signedInUser;

private:
    void showRoot(const std::shared_ptr<platform::NavigationController>& stack, const WindowShape& shape);
    void showScreen(const std::shared_ptr<platform::ViewController>& screen, const WindowShape& shape);
    void makeWindow(const std::shared_ptr<platform::ViewController>& root, const WindowShape& shape);

    standin::StandinServer* answering_ = nullptr;
    std::vector<std::shared_ptr<void>> services_;
    // With ZORVEK_FRAME_CHECK in the environment, the window's frames are
    // drawn as the loop turns and checked; what differed fails the test.
    FrameCheckOnRequest frameCheck_;
};

}  // namespace testsupport
