#include <cmath>

#include "platform/ui/Geometry.h"

namespace platform {

AffineTransform AffineTransform::rotation(double radians) {
    double cs = std::cos(radians), sn = std::sin(radians);
    return {cs, sn, -sn, cs, 0, 0};
}

}  // namespace platform
