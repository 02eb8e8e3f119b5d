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

  constexpr Point(float x_value, float y_value) noexcept : x(x_value), y(y_value) {}

  // Returns where the point lies: 0 at the origin, 1 to 4 in the first to the
  // fourth quadrant, 5 on an axis away from the origin. Each coordinate is
  // compared with 0 exactly; -0 counts as 0. A NaN coordinate gives 5.
  [[nodiscard]] constexpr int quadrant() const noexcept {
    // Every comparison is made and the results combined, so that a loop over
    // points has no branches to mispredict and can be vectorized. At most one
    // of the five products is 1, so the result is the first row of the
    // position table that holds, as if the rows were tested in turn.
    const int right = static_cast<int>(x > 0.0F);
    const int left = static_cast<int>(x < 0.0F);
    const int above = static_cast<int>(y > 0.0F);
    const int below = static_cast<int>(y < 0.0F);
    const int origin = static_cast<int>(x == 0.0F) & static_cast<int>(y == 0.0F);
    return 5 - 4 * (right & above) - 3 * (left & above) - 2 * (left & below) - 1 * (right & below) -
           5 * origin;
  }
};

}  // namespace plane
