// A point in the Cartesian plane, held as two single-precision coordinates,
// and the classification of where it lies. Needs C++14 or later.
#ifndef PLANE_GEOMETRY_POINT_HPP_
#define PLANE_GEOMETRY_POINT_HPP_

#if defined(_MSVC_LANG)
#define PLANE_CPLUSPLUS _MSVC_LANG
#else
#define PLANE_CPLUSPLUS __cplusplus
#endif

#if PLANE_CPLUSPLUS < 201402L
#error "geometry/point.hpp needs C++14 or later"
#endif

#if PLANE_CPLUSPLUS >= 201703L
#define PLANE_NODISCARD [[nodiscard]]
#elif defined(__GNUC__)
#define PLANE_NODISCARD __attribute__((warn_unused_result))
#else
#define PLANE_NODISCARD
#endif

#if defined(__has_builtin)
#if __has_builtin(__builtin_bit_cast)
#define PLANE_HAS_BUILTIN_BIT_CAST 1  // NOLINT(cppcoreguidelines-macro-usage)
#endif
#endif

// The comparisons with 0 below are exact on purpose.
#if defined(__GNUC__)
#pragma GCC diagnostic push
#pragma GCC diagnostic ignored "-Wfloat-equal"
#endif

namespace plane {

struct Point {
  float x = 0.0F;
  float y = 0.0F;

  // The origin.
  constexpr Point() noexcept = default;

  // The point (x_value, 0), on the x axis.
  constexpr explicit Point(float x_value) noexcept : x(x_value) {}

  constexpr Point(float x_value, float y_value) noexcept : x(x_value), y(y_value) {}

  // Returns where the point lies: 0 at the origin, 1 to 4 in the first to the
  // fourth quadrant, 5 on an axis away from the origin. Each coordinate is
  // compared with 0 exactly; -0 counts as 0. A NaN coordinate gives 5, but
  // under -ffinite-math-only any code, and under flush-to-zero a subnormal
  // coordinate counts as 0.
  PLANE_NODISCARD constexpr int quadrant() const noexcept {
    // With neither coordinate 0 nor NaN, the signs alone give the quadrant:
    // 1, plus 1 where they differ, plus 2 below the x axis. Every step is
    // taken for every point, so that a loop over points has no branch and
    // is vectorized.
    const int x_negative = negative(x);
    const int y_negative = negative(y);
    const int from_the_signs = 1 + (x_negative ^ y_negative) + 2 * y_negative;
    const int x_zero = static_cast<int>(x == 0.0F);
    const int y_zero = static_cast<int>(y == 0.0F);
    const int in_no_quadrant =
        x_zero | y_zero | static_cast<int>(x != x) | static_cast<int>(y != y);
    const int origin_or_axis = (x_zero & y_zero) != 0 ? 0 : 5;
    return in_no_quadrant != 0 ? origin_or_axis : from_the_signs;
  }

 private:
  // 1 where the sign of a value that is neither 0 nor NaN is negative, else 0.
  // GCC vectorizes a loop over points only when this is the sign bit's
  // shift; Clang's vector code is shorter with the comparison.
  static constexpr int negative(float value) noexcept {
#if defined(PLANE_HAS_BUILTIN_BIT_CAST) && !defined(__clang__)
    static_assert(sizeof(unsigned int) == sizeof(float), "a float is read as an unsigned int");
    return static_cast<int>(__builtin_bit_cast(unsigned int, value) >> 31U);
#else
    return value < 0.0F ? 1 : 0;
#endif
  }
};

}  // namespace plane

#if defined(__GNUC__)
#pragma GCC diagnostic pop
#endif

#undef PLANE_HAS_BUILTIN_BIT_CAST
#undef PLANE_NODISCARD
#undef PLANE_CPLUSPLUS

#endif  // PLANE_GEOMETRY_POINT_HPP_
