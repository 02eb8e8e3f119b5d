// quadrant() with the invalid-operation trap on, as numerical code turns it
// on to catch its first NaN: quiet and signalling NaNs, infinities, zeros
// and subnormals are classified one call at a time, in a loop over a batch, which the
// compiler vectorizes, and by plane::quadrants, and none may raise SIGFPE.
// Exits 1 on a wrong code.
#include <algorithm>
#include <array>
#include <cfenv>
#include <cstddef>
#include <iostream>
#include <iterator>
#include <vector>

#include "geometry/point.hpp"
#include "point_cases.hpp"

namespace {

// Enough copies of the rows for the vector loop to run.
constexpr std::size_t kCopies = 64;

int classify_one(const plane::Point& point) { return point.quadrant(); }

}  // namespace

int main() {
  std::vector<plane::Point> points;
  std::vector<int> expected;
  for (std::size_t copy = 0; copy < kCopies; ++copy) {
    for (const plane_cases::PointCase& row : plane_cases::kPointCases) {
      // Read at run time, so that nothing is classified while compiling.
      const volatile float x = row.x;
      const volatile float y = row.y;
      points.emplace_back(x, y);
      expected.push_back(row.code);
    }
  }

  if (feenableexcept(FE_INVALID) == -1) {
    std::cout << "the invalid-operation trap cannot be turned on here\n";
    return 1;
  }
  // Called through a pointer the compiler cannot see through: one point at
  // a time.
  int (*const volatile one_at_a_time)(const plane::Point&) = classify_one;
  std::vector<int> called(points.size());
  std::transform(points.begin(), points.end(), called.begin(),
                 [&](const plane::Point& point) { return one_at_a_time(point); });
  std::vector<int> looped(points.size());
  std::transform(points.begin(), points.end(), looped.begin(),
                 [](const plane::Point& point) { return point.quadrant(); });

  std::vector<int> batched(points.size());
  plane::quadrants(points.data(),
                   std::next(points.data(), static_cast<std::ptrdiff_t>(points.size())),
                   batched.data());

  const bool right = called == expected && looped == expected && batched == expected;
  if (batched != expected) {
    std::cout << "by quadrants: wrong codes\n";
  }
  if (called != expected) {
    std::cout << "one point at a time: wrong codes\n";
  }
  if (looped != expected) {
    std::cout << "in a loop: wrong codes\n";
  }
  return right ? 0 : 1;
}
