// A point in the Cartesian plane, held as two single-precision coordinates,
// and the classification of where it lies.
#pragma once

namespace plane {

struct Point {
  float x = 0.0F;
  float y = 0.0F;

  // The origin.
  constexpr Point() noexcept = default;

  // The point (x_value, 0), on the x axis.
  constexpr explicit Point(float x_value) noexcept : x(x_value) {}

  constexpr Point(float x_value, float y_value) noexcept
      : x(x_value), y(y_value) {}

  // Returns where the point lies: 0 at the origin, 1 to 4 in the first to the
  // fourth quadrant, 5 on an axis away from the origin. Each coordinate is
  // compared with 0 exactly; -0 counts as 0. A NaN coordinate gives 5.
  [[nodiscard]] constexpr int quadrant() const noexcept {
    if (x > 0.0F && y > 0.0F) {
      return 1;
    }
    if (x > 0.0F && y < 0.0F) {
      return 4;
    }
    if (x < 0.0F && y > 0.0F) {
      return 2;
    }
    if (x < 0.0F && y < 0.0F) {
      return 3;
    }
    if (x == 0.0F && y == 0.0F) {
      return 0;
    }
    return 5;
  }
};

}  // namespace plane
