// A point in the Cartesian plane, held as two single-precision coordinates,
// and the classification of where it lies.
#pragma once

#include <bit>
#include <cstdint>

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
  // compared with 0 exactly; -0 counts as 0. A NaN coordinate gives 5.
  [[nodiscard]] constexpr int quadrant() const noexcept {
    // With neither coordinate 0 nor NaN, the sign bits alone give the
    // quadrant: 1, plus 1 where the signs differ, plus 2 below the x axis.
    // Every step is taken for every point, so a loop over points has no
    // branch to mispredict and is vectorized.
    const auto x_negative = static_cast<int>(std::bit_cast<std::uint32_t>(x) >> 31U);
    const auto y_negative = static_cast<int>(std::bit_cast<std::uint32_t>(y) >> 31U);
    const int from_the_signs = 1 + (x_negative ^ y_negative) + 2 * y_negative;
    const int x_zero = static_cast<int>(x == 0.0F);
    const int y_zero = static_cast<int>(y == 0.0F);
    const int in_no_quadrant =
        x_zero | y_zero | static_cast<int>(x != x) | static_cast<int>(y != y);
    const int origin_or_axis = (x_zero & y_zero) != 0 ? 0 : 5;
    return in_no_quadrant != 0 ? origin_or_axis : from_the_signs;
  }
};

}  // namespace plane
