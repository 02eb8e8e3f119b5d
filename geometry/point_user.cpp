// A program of another project's that uses Point, built with any compiler,
// standard library, standard and flags: it exits 0 when every row of the
// position table gives its code in constant evaluation, through a call, in
// a loop over points and by quadrants.
#include <array>
#include <cstddef>
#include <geometry/point.hpp>
#include <iostream>

#include "point_cases.hpp"

namespace {

using plane_cases::kPointCases;

constexpr bool every_row_holds() {
  // By index: std::array's iterators are constexpr only from C++17.
  for (std::size_t i = 0; i < kPointCases.size(); ++i) {  // NOLINT(modernize-loop-convert)
    const plane_cases::PointCase& row = kPointCases.at(i);
    if (plane::Point{row.x, row.y}.quadrant() != row.code) {
      return false;
    }
  }
  return plane::Point{}.quadrant() == 0 && plane::Point{5.0F}.quadrant() == 5 &&
         plane::Point{0.0F}.quadrant() == 0;
}
static_assert(every_row_holds(), "a row gives another code in constant evaluation");

// Out of line, so that the call is made with values the compiler cannot see.
#if defined(__GNUC__)
__attribute__((noinline))
#endif
int quadrant_of(const plane::Point& p) {
  return p.quadrant();
}

}  // namespace

int main() {
  // Read through volatile, so that the compiler cannot see the values, and
  // with no arithmetic, which would quiet a signalling NaN.
  const volatile plane_cases::PointCase* const rows = kPointCases.data();
  std::array<plane::Point, kPointCases.size()> points{};
  std::array<int, kPointCases.size()> codes{};
  for (std::size_t i = 0; i < kPointCases.size(); ++i) {
    points.at(i) = plane::Point{
        rows[i].x, rows[i].y};  // NOLINT(cppcoreguidelines-pro-bounds-pointer-arithmetic)
  }
  for (std::size_t i = 0; i < kPointCases.size(); ++i) {
    codes.at(i) = points.at(i).quadrant();
  }
  std::array<int, kPointCases.size()> batched{};
  plane::quadrants(points.data(), points.data() + points.size(), batched.data());
  int wrong = 0;
  for (std::size_t i = 0; i < kPointCases.size(); ++i) {
    const plane_cases::PointCase& row = kPointCases.at(i);
    const int called = quadrant_of(points.at(i));
    if (codes.at(i) != row.code || called != row.code || batched.at(i) != row.code) {
      std::cout << "row " << i << ": " << codes.at(i) << " in the loop, " << called
                << " through a call, " << batched.at(i) << " by quadrants, not " << row.code
                << "\n";
      ++wrong;
    }
  }
  return wrong == 0 ? 0 : 1;
}
