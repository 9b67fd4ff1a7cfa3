#pragma once

#include <functional>
#include <memory>

class AQPlayerManager;

// What only the task screens ask of the two players, beside the areas' shared
// seams (services/AppServices.h). The shell wires them at start; tests replace
// single entries.
struct TaskServices {
    // The one player of voice clips.
    std::function<std::shared_ptr<AQPlayerManager>()> clipPlayer;
    // Pauses the music player before a clip starts.
    std::function<void()> pauseMusic;

    static TaskServices& shared();
};
