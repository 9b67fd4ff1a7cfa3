#include "support/app/ProgramHost.h"

#include "platform/audio/AudioDevices.h"
#include "platform/audio/AudioSession.h"
#include "platform/foundation/Files.h"
#include "platform/foundation/RunLoop.h"
#include "platform/foundation/Settings.h"
#include "platform/services/AnalyticsService.h"
#include "platform/services/LocalNotifications.h"
#include "platform/services/RemoteControlCenter.h"
#include "platform/services/SharingService.h"
#include "recognition/RecordSingleton.h"
#include "recognition/VLAutoRecognizer.h"
#include "recognition/VLRecorderManager.h"
#include "screens/home/SingleResultViewController.h"
#include "config/VLConfig.h"
#include "kit/VLController.h"
#include "shell/AreaWiring.h"
#include "standin/MusicService.h"
#include "services/VelmoDownloadManager.h"
#include "storage/VelmoDatabase.h"

namespace testsupport {

void resetProgramServices() {
    VLConfig::resetForTesting();
    VelmoDatabase::closeForRelaunch();
    VelmoDownloadManager::relaunchForTests();
    platform::SharingService::shared().reset();
    platform::AnalyticsService::shared().clear();
    platform::AudioSession::sharedInstance().reset();
    platform::RemoteControlCenter::shared().reset();
    platform::LocalNotifications::shared().reset();
}

bool pointProgramAt(const standin::StandinServer& server, const std::filesystem::path& dataRoot) {
    auto& settings = platform::Settings::shared();
    settings.set("device.network_type", 5);
    settings.set("service.web_api", server.baseUrl());
    settings.set("service.recognition", server.baseUrl());
    settings.set("service.recognition_alternate_ip", "127.0.0.1");
    settings.set("service.upload", server.baseUrl());
    const auto microphone = dataRoot / "microphone.wav";
    // The capture setting is written only after the file is; a failed write returns false with
    // that setting unchanged.
    if (!platform::writeFileAtomically(microphone, standin::MusicService::makeWav(3))) return false;
    settings.set(platform::kCaptureFileSetting, microphone.string());
    platform::AudioDevices::shared().reset();
    return true;
}

void ProgramHost::startPlayer() {
    streams = std::make_shared<platform::FakeStreamingPlayerFactory>();
    player = VelmoPlayer::create(streams);
    // The lambda holds its own shared_ptr copy, so the app seam keeps this player alive until
    // app.restore() puts the saved seams back.
    app->player = [p = player] { return p; };
}

ShellServices ProgramHost::programServices() const {
    auto services = AreaWiring::shellServices();
    services.setRecorderUuid = [](const std::string& uuid) { RecordSingleton::getInstance()->setUuid(uuid); };
    services.player = [p = player] { return p; };
    SingleResultViewController::installInto(services);
    return services;
}

void ProgramHost::closeProgram() {
    if (home) {
        if (auto manager = home->recorderManager()) {
            // Recognition is stopped and waited out, and queued engine work drained, before
            // stopRecord(), so the engine is done with the recording when it stops.
            manager->stopAutoRecognize();
            if (auto recognizer = manager->autoClient()) recognizer->waitUntilFinished();
            manager->cancelManualRecognize();
            home->waitForQueuedEngineWork();
            manager->stopRecord();
        }
    }
    if (player) player->stop();
    driver.reset();
    home.reset();
    delegate.reset();
    VLController::sharedInstance().setRootNavigationController(nullptr);
    // Pumps the main loop for 0.05 s with a predicate that never holds, so work queued by the
    // teardown above runs before the seams and player go.
    platform::RunLoop::main().runUntil([] { return false; }, platform::seconds(0.05));
    // The seams go back before player.reset(), so the seam's copy no longer keeps the player alive
    // once the host lets go.
    app.restore();
    player.reset();
    platform::AudioDevices::shared().reset();
    platform::AudioSession::sharedInstance().reset();
    VelmoDatabase::closeForRelaunch();
}

}  // namespace testsupport
