/*
 * Builds rotation transforms and inverts affine transforms, returning the identity when inversion
 * is impossible.
 */
#include <cmath>

#include "platform/ui/Geometry.h"

namespace platform {

AffineTransform AffineTransform::rotation(double radians) {
    double cs = std::cos(radians), sn = std::sin(radians);
    return {cs, sn, -sn, cs, 0, 0};
}

AffineTransform AffineTransform::inverted() const {
    double det = a * d - b * c;
    // A determinant this near zero would make every term blow up.
    if (std::fabs(det) < 1e-12) return identity();
    return {d / det, -b / det, -c / det, a / det, (c * ty - d * tx) / det, (b * tx - a * ty) / det};
}

}  // namespace platform
