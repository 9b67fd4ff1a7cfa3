#pragma once

#include <string>
#include <vector>

#include "support/BusClient.h"

typedef struct _GVariant GVariant;

namespace testsupport {

// A desktop's media widget as a test plays it: it reads the program's MPRIS
// player, hears its PropertiesChanged signals and sends it commands.
class MprisClient {
public:
    explicit MprisClient(const std::string& busAddress);
    ~MprisClient();

    void iterate() { client_.iterate(); }
    bool playerOnBus();  // the player's well-known name has an owner
    // A property of org.mpris.MediaPlayer2.Player (or of another interface); nullptr when unknown. Owned by the caller.
    GVariant* property(const std::string& name, const std::string& interface = "org.mpris.MediaPlayer2.Player");
    bool call(const std::string& method, GVariant* parameters = nullptr);

    // Every PlaybackStatus announced, in order.
    std::vector<std::string> statuses;
    // Every xesam:title announced in Metadata, in order.
    std::vector<std::string> titles;

private:
    BusClient client_;
    unsigned subscription_ = 0;
};

}  // namespace testsupport
