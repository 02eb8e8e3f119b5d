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
#include <limits>
#include <vector>

#include "geometry/point.hpp"

namespace {

constexpr float kInf = std::numeric_limits<float>::infinity();
constexpr float kNaN = std::numeric_limits<float>::quiet_NaN();
constexpr float kMinSubnormal = std::numeric_limits<float>::denorm_min();
constexpr float kSignallingNaN = __builtin_bit_cast(float, 0x7F800001U);

struct Row {
  float x;
  float y;
  int code;
};

constexpr std::array<Row, 19> kRows{{
    {kNaN, 1.0F, 5},           {1.0F, kNaN, 5},
    {-kNaN, -kNaN, 5},         {kNaN, 0.0F, 5},
    {0.0F, -kNaN, 5},          {kInf, kNaN, 5},
    {0.0F, 0.0F, 0},           {-0.0F, 0.0F, 0},
    {kInf, kInf, 1},           {-kInf, 1.0F, 2},
    {-1.0F, -kInf, 3},         {kMinSubnormal, -1.0F, 4},
    {0.0F, -kInf, 5},          {-kMinSubnormal, -kMinSubnormal, 3},
    {2.5F, -0.0F, 5},          {-3.0F, 4.0F, 2},
    {kSignallingNaN, 1.0F, 5}, {-1.0F, -kSignallingNaN, 5},
    {kSignallingNaN, 0.0F, 5},
}};
// Enough copies of the rows for the vector loop to run.
constexpr std::size_t kCopies = 64;

int classify_one(const plane::Point& point) { return point.quadrant(); }

}  // namespace

int main() {
  std::vector<plane::Point> points;
  std::vector<int> expected;
  for (std::size_t copy = 0; copy < kCopies; ++copy) {
    for (const Row& row : kRows) {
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
