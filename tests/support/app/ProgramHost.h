#pragma once

#include <filesystem>
#include <memory>

#include "platform/audio/FakeStreamingPlayer.h"
#include "platform/ui/TestDriver.h"
#include "player/VelmoPlayer.h"
#include "screens/home/VLMainViewController.h"
#include "services/AppServices.h"
#include "kit/ShellServices.h"
#include "shell/ZorvekAppDelegate.h"
#include "standin/StandinServer.h"
#include "support/ScopedServices.h"

namespace testsupport {

// The platform services and program-wide state a launch touches, fresh:
// remote configuration, main database, sharing, analytics, audio session,
// remote controls and local notifications.
void resetProgramServices();

// Points the program's web, recognition and upload services at the stand-in,
// and its microphone at a few seconds of tone that the file capture loops.
// False when the tone could not be written.
bool pointProgramAt(const standin::StandinServer& server, const std::filesystem::path& dataRoot);

// What a whole-program test launches, beside its platform test: the player on
// fake streams, the program's start-up, a driver on its window and the
// listening home tab. closeProgram() takes it down in order: the recognition
// engine first, so nothing is left holding the microphone, then the player,
// the screens and the shell.
class ProgramHost {
public:
    ProgramHost(const ProgramHost&) = delete;
    ProgramHost& operator=(const ProgramHost&) = delete;

protected:
    ProgramHost() = default;
    ~ProgramHost() = default;

    // The player on fake streams, the one player every area asks for.
    void startPlayer();
    // The program's own wiring, as main() does it, with that player.
    ShellServices programServices() const;
    void closeProgram();

    ScopedServices<AppServices> app;
    std::shared_ptr<platform::FakeStreamingPlayerFactory> streams;
    std::shared_ptr<VelmoPlayer> player;
    std::unique_ptr<ZorvekAppDelegate> delegate;
    std::unique_ptr<platform::TestDriver> driver;
    std::shared_ptr<VLMainViewController> home;
};

}  // namespace testsupport
