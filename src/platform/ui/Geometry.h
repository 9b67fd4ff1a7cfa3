/*
 * Plain value types for layout and drawing: points, sizes, rectangles stored as origin plus size,
 * colours as components plus alpha, and an affine transform that maps points. All of them compare
 * memberwise. Rect derives its edges and centre from origin and size rather than storing them.
 */
#pragma once

namespace platform {

struct Point {
    double x = 0, y = 0;
    bool operator==(const Point&) const = default;
};

struct Size {
    double width = 0, height = 0;
    bool operator==(const Size&) const = default;
};

struct Rect {
    Point origin;
    Size size;
    Rect() = default;
    Rect(double x, double y, double w, double h) : origin{x, y}, size{w, h} {}
    double minX() const { return origin.x; }
    double minY() const { return origin.y; }
    double maxX() const { return origin.x + size.width; }
    double maxY() const { return origin.y + size.height; }
    double width() const { return size.width; }
    double height() const { return size.height; }
    // The test is half-open: a point on maxX or maxY is outside, so two rectangles sharing an edge
    // never both contain it. For example, Rect(0,0,10,10) contains (0,0) but not (10,5).
    bool contains(Point p) const { return p.x >= minX() && p.x < maxX() && p.y >= minY() && p.y < maxY(); }
    bool operator==(const Rect&) const = default;

    double midX() const { return origin.x + size.width / 2; }
    double midY() const { return origin.y + size.height / 2; }
    Point center() const { return {midX(), midY()}; }
    // A zero or negative width or height counts as empty, and intersects uses this to reject such
    // rectangles.
    bool isEmpty() const { return size.width <= 0 || size.height <= 0; }
    Rect offsetBy(double dx, double dy) const { return Rect(origin.x + dx, origin.y + dy, size.width, size.height); }
    // Shrinks each side by dx or dy. An inset larger than half the width leaves a negative width.
    Rect insetBy(double dx, double dy) const {
        return Rect(origin.x + dx, origin.y + dy, size.width - 2 * dx, size.height - 2 * dy);
    }
    bool intersects(const Rect& o) const {
        // The comparisons are strict, so Rect(0,0,10,10) and Rect(10,0,5,5), which only touch, do
        // not intersect.
        return !isEmpty() && !o.isEmpty() && minX() < o.maxX() && o.minX() < maxX() && minY() < o.maxY() &&
               o.minY() < maxY();
    }
};

struct Color {
    double red = 0, green = 0, blue = 0, alpha = 0;
    static Color clear() { return {0, 0, 0, 0}; }
    static Color white() { return {1, 1, 1, 1}; }
    static Color black() { return {0, 0, 0, 1}; }
    static Color gray(double white, double alpha = 1) { return {white, white, white, alpha}; }
    bool operator==(const Color&) const = default;
};

}  // namespace platform

namespace platform {

// A 2-D affine transform: x' = a*x + c*y + tx, y' = b*x + d*y + ty.
struct AffineTransform {
    double a = 1, b = 0, c = 0, d = 1, tx = 0, ty = 0;
    static AffineTransform identity() { return {}; }
    static AffineTransform translation(double x, double y) { return {1, 0, 0, 1, x, y}; }
    static AffineTransform scale(double sx, double sy) { return {sx, 0, 0, sy, 0, 0}; }
    static AffineTransform rotation(double radians);
    AffineTransform concat(const AffineTransform& o) const;  // this, then o
    // The transform that undoes this one (identity when this one cannot be undone).
    AffineTransform inverted() const;
    Point apply(Point p) const { return {a * p.x + c * p.y + tx, b * p.x + d * p.y + ty}; }
    bool isIdentity() const { return a == 1 && b == 0 && c == 0 && d == 1 && tx == 0 && ty == 0; }
    bool operator==(const AffineTransform&) const = default;
};

// Composes so that concat(o).apply(p) equals o.apply(apply(p)). For example,
// translation(5,0).concat(scale(2,2)) maps (1,0) to (12,0).
inline AffineTransform AffineTransform::concat(const AffineTransform& o) const {
    return {a * o.a + b * o.c,        a * o.b + b * o.d,        c * o.a + d * o.c,
            c * o.b + d * o.d,        tx * o.a + ty * o.c + o.tx, tx * o.b + ty * o.d + o.ty};
}

}  // namespace platform
