#pragma once

#include <functional>

// What only the hall's screens ask of other areas, beside the areas' shared
// seams (services/AppServices.h). The shell wires them at start; tests
// replace single entries.
struct HallServices {
    // The text task composer, pushed.
    std::function<void()> openTextTaskComposer;
    // A screen that wants fresh letters appeared (true) or went (false).
    std::function<void(bool visible)> appScreenVisible;

    static HallServices& shared();
};
