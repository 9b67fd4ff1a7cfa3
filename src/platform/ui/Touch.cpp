/*
 * Converts the touch's stored window-space positions into the given view's space, or returns them
 * unchanged when no view is given.
 */
#include "platform/ui/Touch.h"

#include "platform/ui/View.h"

namespace platform {

Point Touch::locationIn(const View* v) const { return v ? v->convertPointFrom(windowLocation, nullptr) : windowLocation; }

Point Touch::previousLocationIn(const View* v) const {
    return v ? v->convertPointFrom(previousWindowLocation, nullptr) : previousWindowLocation;
}

}  // namespace platform
