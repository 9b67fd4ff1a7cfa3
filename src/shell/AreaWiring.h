#pragma once

struct AccountRoutes;
struct AppServices;
struct DiscoveryServices;
struct HallServices;
struct LibraryServices;
struct ResultScreenServices;
struct ShellServices;
struct TaskServices;
struct SignedInUser;
class UserManager;

// The one place that knows every area: it wires the areas' shared seams and
// each area's own to the real screens and singletons. The program installs
// them once at start; tests start from the same wiring and replace entries.
class AreaWiring {
public:
    // Fills every area's seams with the real wiring.
    static void install();

    // The account as the areas see it.
    static SignedInUser signedInUserOf(const UserManager& user);

    static AppServices appServices();
    static ResultScreenServices resultScreenServices();
    static HallServices hallServices();
    static TaskServices taskServices();
    static LibraryServices libraryServices();
    static AccountRoutes accountRoutes();
    static DiscoveryServices discoveryServices();
    // What the start-up and the tab shell ask of the areas. The recorder and
    // the song screen are wired by main(), so here they do nothing; tests
    // replace single entries to watch or steer them.
    static ShellServices shellServices();
};
