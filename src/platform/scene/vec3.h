/*
 * Supplies vector arithmetic and the yaw and pitch conventions on which world placement rests.
 * Operands are taken by value, and compound assignment goes through the plain operators. Angles
 * are passed in degrees and turned into radians inside the functions. Vectors no longer than 1e-12
 * normalize to zero, which avoids dividing by a vanishing length.
 */
#pragma once

#include <cmath>

namespace qelvar::platform::scene {

// Screen points and ground-plane vectors.
struct Vec2 {
  float x = 0, y = 0;

  constexpr Vec2 operator+(Vec2 o) const { return {x + o.x, y + o.y}; }
  constexpr Vec2 operator-(Vec2 o) const { return {x - o.x, y - o.y}; }
  constexpr Vec2 operator-() const { return {-x, -y}; }
  constexpr Vec2 operator*(float s) const { return {x * s, y * s}; }
  constexpr Vec2 operator/(float s) const { return {x / s, y / s}; }
  constexpr Vec2& operator+=(Vec2 o) { return *this = *this + o; }
  constexpr Vec2& operator-=(Vec2 o) { return *this = *this - o; }
  // Compares components exactly, without tolerance, so two results that differ by rounding are
  // unequal.
  constexpr bool operator==(const Vec2&) const = default;

  float Length() const { return std::sqrt(x * x + y * y); }
  constexpr float SqrLength() const { return x * x + y * y; }
  // A zero vector stays zero.
  Vec2 Normalized() const {
    float len = Length();
    return len > 1e-12f ? Vec2{x / len, y / len} : Vec2{};
  }
  // The same direction, shortened to maxLength when longer.
  Vec2 ClampedTo(float maxLength) const {
    float len = Length();
    // Shortening (3, 4) to 2.5 multiplies by 2.5 / 5 and gives (1.5, 2). The len > 0 test keeps a
    // zero vector from a division by zero when maxLength is negative.
    return len > maxLength && len > 0 ? *this * (maxLength / len) : *this;
  }
};

// World positions and directions; y is up.
struct Vec3 {
  float x = 0, y = 0, z = 0;

  constexpr Vec3 operator+(Vec3 o) const { return {x + o.x, y + o.y, z + o.z}; }
  constexpr Vec3 operator-(Vec3 o) const { return {x - o.x, y - o.y, z - o.z}; }
  constexpr Vec3 operator-() const { return {-x, -y, -z}; }
  constexpr Vec3 operator*(float s) const { return {x * s, y * s, z * s}; }
  constexpr Vec3 operator/(float s) const { return {x / s, y / s, z / s}; }
  constexpr Vec3& operator+=(Vec3 o) { return *this = *this + o; }
  constexpr Vec3& operator-=(Vec3 o) { return *this = *this - o; }
  constexpr Vec3& operator*=(float s) { return *this = *this * s; }
  constexpr bool operator==(const Vec3&) const = default;

  float Length() const { return std::sqrt(x * x + y * y + z * z); }
  constexpr float SqrLength() const { return x * x + y * y + z * z; }
  Vec3 Normalized() const {
    float len = Length();
    return len > 1e-12f ? *this / len : Vec3{};
  }
};

constexpr Vec3 operator*(float s, Vec3 v) { return v * s; }
constexpr float Dot(Vec3 a, Vec3 b) { return a.x * b.x + a.y * b.y + a.z * b.z; }
// Order matters: up (0, 1, 0) with forward (0, 0, 1) gives right (1, 0, 0); swapped, it gives (-1,
// 0, 0).
constexpr Vec3 Cross(Vec3 a, Vec3 b) {
  return {a.y * b.z - a.z * b.y, a.z * b.x - a.x * b.z, a.x * b.y - a.y * b.x};
}
constexpr Vec3 Scale(Vec3 a, Vec3 b) { return {a.x * b.x, a.y * b.y, a.z * b.z}; }
// t is not limited to 0..1: between 0 and 10, t = 1.5 gives 15.
constexpr Vec3 Lerp(Vec3 a, Vec3 b, float t) { return a + (b - a) * t; }
inline float Distance(Vec3 a, Vec3 b) { return (a - b).Length(); }

constexpr float kDegToRad = 3.14159265358979323846f / 180.0f;
constexpr float kRadToDeg = 180.0f / 3.14159265358979323846f;

// Turns v by `degrees` about the up axis. Yaw 0 faces +z; 90 faces +x.
inline Vec3 RotateY(Vec3 v, float degrees) {
  float r = degrees * kDegToRad;
  float c = std::cos(r), s = std::sin(r);
  // At 90 degrees c is about 0 and s is 1, so (0, 0, 1) becomes (1, 0, 0). Turning by the negated
  // angle undoes it, which InverseTransformPoint relies on.
  return {v.x * c + v.z * s, v.y, -v.x * s + v.z * c};
}

// The facing of a yaw and a pitch (positive pitch looks down).
inline Vec3 ForwardFromAngles(float pitchDegrees, float yawDegrees) {
  float p = pitchDegrees * kDegToRad, y = yawDegrees * kDegToRad;
  // At pitch 0 this equals RotateY of (0, 0, 1); at pitch 90 it is about (0, -1, 0) whatever the
  // yaw.
  return {std::sin(y) * std::cos(p), -std::sin(p), std::cos(y) * std::cos(p)};
}

}  // namespace qelvar::platform::scene
