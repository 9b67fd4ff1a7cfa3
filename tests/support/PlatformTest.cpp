#include "support/PlatformTest.h"

#include <cstdlib>
#include <stdexcept>
#include <string>

#include "platform/foundation/Device.h"
#include "platform/foundation/Directories.h"
#include "platform/foundation/Localization.h"
#include "platform/foundation/NotificationCenter.h"
#include "platform/foundation/Settings.h"
#include "platform/foundation/UserDefaults.h"
#include "platform/services/CredentialStore.h"
#include "platform/services/DeviceMediaLibrary.h"

namespace testsupport {

namespace {

std::filesystem::path makeDataRoot() {
    std::string pattern = (std::filesystem::temp_directory_path() / "zorvek-test-XXXXXX").string();
    if (!::mkdtemp(pattern.data())) throw std::runtime_error("cannot make a temporary data root");
    return pattern;
}

// The assets directory the program was built with, captured before any test changes it.
const std::filesystem::path& sourceAssets() {
    static const std::filesystem::path assets = platform::Localization::shared().assetsDirectory();
    return assets;
}

}  // namespace

void PlatformTest::SetUp() {
    clock = std::make_shared<platform::ManualClock>();
    loop().reset();
    loop().adoptCurrentThread();
    loop().setClock(clock);

    dataRoot = makeDataRoot();
    platform::Directories::standard().setRoot(dataRoot);
    platform::Settings::shared().reset();
    // No test reaches the desktop's keyring or music folder.
    platform::Settings::shared().set(platform::CredentialStore::kBackendSetting, "file");
    platform::Settings::shared().set(platform::DeviceMediaLibrary::kFolderSetting, (dataRoot / "Music").string());
    platform::Device::registerDefaults();
    // Addresses the code opens are kept, never handed to the desktop's browser.
    platform::Settings::shared().set("desktop.open_addresses", false);
    platform::UserDefaults::standard().reload();
    platform::NotificationCenter::defaultCenter().removeAllObservers();
    auto& texts = platform::Localization::shared();
    texts.setAssetsDirectory(sourceAssets());
    texts.setLanguage("");  // the device's language
}

void PlatformTest::TearDown() {
    platform::NotificationCenter::defaultCenter().removeAllObservers();
    loop().reset();
    loop().setClock(nullptr);
    // What the test set but never synchronized belongs to its data root,
    // which goes now; the exit flush must not bring the root back.
    platform::UserDefaults::standard().reload();
    if (!dataRoot.empty()) {
        std::error_code ec;
        std::filesystem::remove_all(dataRoot, ec);
    }
}

}  // namespace testsupport
