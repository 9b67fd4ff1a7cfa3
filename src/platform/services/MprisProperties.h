#pragma once

#include <string>

typedef struct _GVariant GVariant;

namespace platform {

// The MPRIS properties built from the now-playing centre: new floating
// GVariants, or nullptr for a property the interfaces do not have.
class MprisProperties {
public:
    static GVariant* rootProperty(const std::string& name);
    static GVariant* playerProperty(const std::string& name);

    static GVariant* metadata();
    static GVariant* playbackStatus();
    static const char* introspectionXml();
};

}  // namespace platform
