// A signed-in headless window over a hall stand-in on loopback, on a fresh
// data root and the manual clock: the scene the hall's list benchmarks open
// their screens in. Each scene is torn down whole, so one child process can
// build one after another.
#pragma once

#include <cstdlib>
#include <filesystem>
#include <memory>
#include <optional>
#include <string>

#include <time.h>
#include <unistd.h>

#include <nlohmann/json.hpp>

#include "common/AppSettings.h"
#include "platform/foundation/Device.h"
#include "platform/foundation/Directories.h"
#include "platform/foundation/Localization.h"
#include "platform/foundation/RunLoop.h"
#include "platform/foundation/Settings.h"
#include "platform/foundation/UserDefaults.h"
#include "platform/ui/NavigationController.h"
#include "platform/ui/Window.h"
#include "services/AppServices.h"
#include "shell/AreaWiring.h"
#include "standin/HallService.h"
#include "standin/StandinServer.h"

namespace benchsupport {

// mkdtemp fills in the trailing XXXXXX in place and creates the directory, so each scene starts on
// an empty data root of its own; if it fails the whole program aborts instead of running on a
// shared directory.
inline std::filesystem::path freshBenchRoot() {
    std::string pattern = (std::filesystem::temp_directory_path() / "zorvek-bench-XXXXXX").string();
    if (!::mkdtemp(pattern.data())) std::abort();
    return pattern;
}

// CPU time of the calling thread: a main-thread step's own cost, whatever
// else the machine is doing.
inline double threadCpuMilliseconds() {
    // CLOCK_THREAD_CPUTIME_ID counts only this thread's CPU time, so waiting and other threads'
    // work are left out; for example, 1 s and 500,000 ns come to 1000.5 ms.
    timespec t{};
    clock_gettime(CLOCK_THREAD_CPUTIME_ID, &t);
    return double(t.tv_sec) * 1e3 + double(t.tv_nsec) / 1e6;
}

// The constructor sets process-wide singletons (run loop clock, data root, settings, AppServices
// hooks), so a second live scene would overwrite the first one's.
class HallBenchScene {
public:
    // Members are built in declaration order, not initializer order: server_ first, then root_,
    // then hall_, which is given the already running server_.
    explicit HallBenchScene(const std::string& language) : root_(freshBenchRoot()), hall_(server_) {
        auto& loop = platform::RunLoop::main();
        loop.adoptCurrentThread();
        clock_ = std::make_shared<platform::ManualClock>();
        loop.setClock(clock_);
        platform::Directories::standard().setRoot(root_);
        platform::Device::registerDefaults();
        AppSettings::registerDefaults();
        platform::Settings::shared().set("service.web_api", server_.baseUrl());
        platform::UserDefaults::standard().reload();
        platform::UserDefaults::standard().setObject("AppleLanguages", nlohmann::json::array({language}));
        platform::Localization::shared().setLanguage(language);
        AreaWiring::install();
        // Same id, token and name as the signed-in user returned below.
        hall_.addUser("42", "tok42", "Me");
        AppServices::shared().currentUser = [] {
            return std::optional<SignedInUser>(SignedInUser{"42", "tok42", "Me", "", nullptr, nullptr});
        };
        // Login and statistics hooks become no-ops, so nothing leaves the scene.
        AppServices::shared().goToLogin = [](const std::shared_ptr<platform::ViewController>&) {};
        AppServices::shared().addUserStatistic = [](const std::string&, const std::string&) {};
        window_ = std::make_shared<platform::Window>();
        nav_ = std::make_shared<platform::NavigationController>(std::make_shared<platform::ViewController>());
        window_->setRootViewController(nav_);
        window_->makeKeyAndVisible();
    }
    // The window is released before the navigation controller, and the run loop is reset only
    // after both are gone; the error_code overload of remove_all does not throw, so a failed
    // delete is ignored.
    ~HallBenchScene() {
        AreaWiring::install();
        window_.reset();
        nav_.reset();
        platform::RunLoop::main().reset();
        std::error_code ec;
        std::filesystem::remove_all(root_, ec);
    }
    // Copying is deleted because two copies would tear down the same root and run loop twice.
    HallBenchScene(const HallBenchScene&) = delete;
    HallBenchScene& operator=(const HallBenchScene&) = delete;

    standin::HallService& hall() { return hall_; }
    platform::NavigationController& nav() { return *nav_; }
    platform::Window& window() { return *window_; }
    platform::ManualClock& clock() { return *clock_; }

private:
    standin::StandinServer server_;
    std::filesystem::path root_;
    standin::HallService hall_;
    std::shared_ptr<platform::ManualClock> clock_;
    std::shared_ptr<platform::Window> window_;
    std::shared_ptr<platform::NavigationController> nav_;
};

}  // namespace benchsupport
