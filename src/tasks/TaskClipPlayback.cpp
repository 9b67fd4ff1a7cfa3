/*
 * Routes task screens to the shared clip player from TaskServices; when there is no such player,
 * follow and leave do nothing.
 */
#include "tasks/TaskClipPlayback.h"

#include "tasks/TaskServices.h"

void TaskClipPlayback::follow(std::weak_ptr<AQPlayerDelegate> screen) {
    if (auto player = TaskServices::shared().clipPlayer()) player->setDelegate(std::move(screen));
}

void TaskClipPlayback::leave() {
    if (auto player = TaskServices::shared().clipPlayer()) {
        // The delegate is cleared before stopping, so the leaving screen is no longer the delegate
        // when the player stops.
        player->setDelegate({});
        player->stop();
    }
}

void TaskClipPlayback::toggle(AQPlayerManager& player, const std::function<void(AQPlayerManager&)>& start) {
    if (player.state() == AQPlayerManager::Playing) {
        player.stop();
        return;
    }
    TaskServices::shared().pauseMusic();
    start(player);
}
