// Points of double coordinates (model units) and the math helpers every part of the package uses.
#pragma once

#include <cmath>
#include <cstddef>
#include <cstdint>
#include <functional>

namespace quorvan {

struct TPoint2D {
  double x = 0.0;
  double y = 0.0;

  constexpr TPoint2D() = default;
  constexpr TPoint2D(double ax, double ay) : x(ax), y(ay) {}

  constexpr TPoint2D operator+(const TPoint2D& o) const { return {x + o.x, y + o.y}; }
  constexpr TPoint2D operator-(const TPoint2D& o) const { return {x - o.x, y - o.y}; }
  constexpr TPoint2D operator-() const { return {-x, -y}; }
  constexpr TPoint2D operator*(double s) const { return {x * s, y * s}; }
  constexpr TPoint2D operator/(double s) const { return {x / s, y / s}; }
  TPoint2D& operator+=(const TPoint2D& o) { x += o.x; y += o.y; return *this; }
  TPoint2D& operator-=(const TPoint2D& o) { x -= o.x; y -= o.y; return *this; }
  TPoint2D& operator*=(double s) { x *= s; y *= s; return *this; }

  // Exact equality (bitwise value equality of both coordinates).
  constexpr bool operator==(const TPoint2D& o) const { return x == o.x && y == o.y; }
  constexpr bool operator!=(const TPoint2D& o) const { return !(*this == o); }

  // Cross product z = this × o.
  constexpr double CrossMul(const TPoint2D& o) const { return x * o.y - y * o.x; }
  constexpr double DotMul(const TPoint2D& o) const { return x * o.x + y * o.y; }
  double Length() const { return std::hypot(x, y); }
  constexpr double SqrLength() const { return x * x + y * y; }
  double DistanceTo(const TPoint2D& o) const { return std::hypot(x - o.x, y - o.y); }
  // Both coordinates within tol.
  bool Equals(const TPoint2D& o, double tol = 1e-6) const {
    return std::fabs(x - o.x) <= tol && std::fabs(y - o.y) <= tol;
  }
  bool IsZero(double tol = 1e-6) const { return std::fabs(x) <= tol && std::fabs(y) <= tol; }
  // Direction of the vector from `from` to this point, radians in (-pi, pi].
  double AngleFrom(const TPoint2D& from) const { return std::atan2(y - from.y, x - from.x); }
  // Direction of this vector, radians in (-pi, pi].
  double Angle() const { return std::atan2(y, x); }
  // Direction of this vector, radians in [0, 2pi) (the zero vector answers 0).
  double DirectionAngle() const;
  // Unsigned angle between this vector and o, radians in [0, pi].
  double AngleBetween(const TPoint2D& o) const { return std::fabs(std::atan2(CrossMul(o), DotMul(o))); }
  // Same or opposite direction: the sine of the angle between the two is at most tol. A zero
  // vector is parallel to none.
  bool IsParallelTo(const TPoint2D& o, double tol = 1e-6) const {
    const double l = Length() * o.Length();
    return l > 0.0 && std::fabs(CrossMul(o)) <= tol * l;
  }
  // The vector scaled to length len (the zero vector stays zero).
  TPoint2D Stretch(double len) const {
    double l = Length();
    return l == 0.0 ? TPoint2D() : TPoint2D(x * len / l, y * len / l);
  }
  TPoint2D Normalized() const { return Stretch(1.0); }
  // The unit vector of this direction (the zero vector stays zero).
  TPoint2D Normal() const { return Normalized(); }
  // Turned counter-clockwise by radian about the origin.
  TPoint2D Rotated(double radian) const {
    double c = std::cos(radian), s = std::sin(radian);
    return {x * c - y * s, x * s + y * c};
  }
  TPoint2D Rotated(double radian, const TPoint2D& center) const {
    return (*this - center).Rotated(radian) + center;
  }
};

inline constexpr TPoint2D operator*(double s, const TPoint2D& p) { return p * s; }

struct TPoint2DHash {
  std::size_t operator()(const TPoint2D& p) const noexcept {
    // +0.0 and -0.0 compare equal, so they must hash alike.
    double x = p.x == 0.0 ? 0.0 : p.x, y = p.y == 0.0 ? 0.0 : p.y;
    std::size_t h = std::hash<double>()(x);
    return h ^ (std::hash<double>()(y) + 0x9e3779b97f4a7c15ULL + (h << 6) + (h >> 2));
  }
};

struct TPoint2DUtils {
  // The point mirrored about the x axis (y -> -y): the mirror of the outline types.
  static constexpr TPoint2D YMirror(const TPoint2D& p) { return {p.x, -p.y}; }
  // Orders by x, then y: -1, 0 or 1.
  static int CompareByXY(const TPoint2D& a, const TPoint2D& b) {
    if (a.x < b.x) return -1;
    if (a.x > b.x) return 1;
    if (a.y < b.y) return -1;
    if (a.y > b.y) return 1;
    return 0;
  }
  // Quarter of [0, 2π) holding the direction of v: 1 for [0, π/2), 2 for [π/2, π), 3 for
  // [π, 3π/2), 4 for [3π/2, 2π); the zero vector is in quarter 1. Read from the signs of the
  // coordinates, so the axes fall exactly: (1, 0) is 1, (0, 1) is 2, (−1, 0) is 3, (0, −1) is 4.
  static int Quadrant(const TPoint2D& v) {
    if (v.y > 0.0) return v.x > 0.0 ? 1 : 2;
    if (v.y < 0.0) return v.x < 0.0 ? 3 : 4;
    return v.x < 0.0 ? 3 : 1;
  }
};

// The default tolerance of point comparisons of the geometry layer.
struct TGeTolerance {
  static constexpr double DefTol = 1e-6;
  // Both coordinates within tol (TPoint2D::Equals).
  static bool PointEquals(const TPoint2D& a, const TPoint2D& b, double tol = DefTol) { return a.Equals(b, tol); }
};

// A closed interval [Lower, Upper] of the real line with a tolerance.
struct TGeInterval {
  double Lower = 0.0;
  double Upper = 0.0;
  double Tol = TGeTolerance::DefTol;

  constexpr TGeInterval() = default;
  constexpr TGeInterval(double lower, double upper, double tol = TGeTolerance::DefTol)
      : Lower(lower), Upper(upper), Tol(tol) {}
  // −1 below the interval (v < Lower − Tol), 1 above it (v > Upper + Tol), 0 within.
  int CheckPos(double v) const { return v < Lower - Tol ? -1 : (v > Upper + Tol ? 1 : 0); }
  // The lower (upper) ends agree within this interval's tolerance.
  bool IsEqualAtLower(const TGeInterval& o) const { return std::fabs(Lower - o.Lower) <= Tol; }
  bool IsEqualAtUpper(const TGeInterval& o) const { return std::fabs(Upper - o.Upper) <= Tol; }
};

// Round to nearest, halves to even: the one rounding rule of the package.
inline double RoundEven(double v) { return std::nearbyint(v); }
inline std::int64_t RoundEvenInt64(double v) { return static_cast<std::int64_t>(std::nearbyint(v)); }
inline std::int32_t RoundEvenInt32(double v) { return static_cast<std::int32_t>(std::nearbyint(v)); }

// Integer coordinates are model coordinates times 100000.
inline constexpr double IntScale = 100000.0;
inline constexpr double IntScaleInv = 1e-5;
inline std::int64_t ToIntCoord(double model) { return RoundEvenInt64(model * IntScale); }
inline double FromIntCoord(std::int64_t units) { return static_cast<double>(units) / IntScale; }

struct TMathUtils {
  static constexpr double Epsilon = 1e-6;
  // Degrees into [0, 360).
  static double NormDeg(double deg) {
    double r = std::fmod(deg, 360.0);
    if (r < 0) r += 360.0;
    if (r >= 360.0) r -= 360.0;
    return r;
  }
  // Radians into [0, 2pi).
  static double NormRad(double rad) {
    constexpr double twoPi = 6.283185307179586476925286766559;
    double r = std::fmod(rad, twoPi);
    if (r < 0) r += twoPi;
    if (r >= twoPi) r -= twoPi;
    return r;
  }
  // Value wrapped cyclically into [lo, hi).
  static std::int64_t CycInc(std::int64_t v, std::int64_t lo, std::int64_t hi) {
    std::int64_t span = hi - lo;
    if (span <= 0) return lo;
    std::int64_t r = (v - lo) % span;
    if (r < 0) r += span;
    return lo + r;
  }
  static double CycInc(double v, double lo, double hi) {
    double span = hi - lo;
    if (span <= 0) return lo;
    double r = std::fmod(v - lo, span);
    if (r < 0) r += span;
    if (r >= span) r -= span;
    return lo + r;
  }
  static bool FloatEquals(double a, double b) { return std::fabs(a - b) <= 1e-6; }
  // -1 when a < b, 1 when a > b, 0 when they agree within tol.
  static int CompareValue(double a, double b, double tol) {
    if (std::fabs(a - b) <= tol) return 0;
    return a < b ? -1 : 1;
  }
  static bool SameValue(double a, double b, double eps) { return std::fabs(a - b) <= eps; }
  static bool IsZero(double v, double eps = 1e-6) { return std::fabs(v) <= eps; }
  // v lies within eps of a whole number.
  static bool IsInteger(double v, double eps) { return std::fabs(v - std::nearbyint(v)) <= eps; }
  // v lies between lo and hi, each end widened by eps; an end that is not included must be
  // passed by more than eps.
  static bool IsInFloatRange(double v, double lo, double hi, bool includeLo, bool includeHi, double eps) {
    const bool aboveLo = includeLo ? v >= lo - eps : v > lo + eps;
    const bool belowHi = includeHi ? v <= hi + eps : v < hi - eps;
    return aboveLo && belowHi;
  }
  // v lies between lo and hi, exactly: includeLo admits v = lo and includeHi admits v = hi, so
  // IsInRange(v, 1, 3, true, false) tests 1 <= v < 3.
  static bool IsInRange(double v, double lo, double hi, bool includeLo, bool includeHi) {
    const bool aboveLo = includeLo ? v >= lo : v > lo;
    const bool belowHi = includeHi ? v <= hi : v < hi;
    return aboveLo && belowHi;
  }
  // Rounds to a multiple of 10^digits (digits -4: four decimals), halves to even.
  static double RoundTo(double v, int digits) {
    double f = std::pow(10.0, -digits);
    return std::nearbyint(v * f) / f;
  }
};

inline double TPoint2D::DirectionAngle() const { return TMathUtils::NormRad(std::atan2(y, x)); }

}  // namespace quorvan

template <>
struct std::hash<quorvan::TPoint2D> : quorvan::TPoint2DHash {};
