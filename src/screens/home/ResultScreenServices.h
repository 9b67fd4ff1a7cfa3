#pragma once

#include <functional>
#include <string>

// What only the result screens ask of the platform around them, beside the
// areas' shared seams (services/AppServices.h). The shell wires them at start;
// tests replace single entries.
struct ResultScreenServices {
    // 0 none, 1-3 cellular, 4 Wi-Fi.
    std::function<int()> networkType;
    // The device identifier sent with problem reports.
    std::function<std::string()> deviceIdentifier;

    static ResultScreenServices& shared();
};
