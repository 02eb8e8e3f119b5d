// A program of another project's that uses Point, built with any compiler,
// standard library, standard and flags: it exits 0 when every row of the
// position table gives its code in constant evaluation, through a call, in
// a loop over points and by quadrants.
#include <array>
#include <cstddef>
#include <geometry/point.hpp>
#include <iostream>
#include <limits>

namespace {

struct Row {
  float x;
  float y;
  int code;
};

constexpr float kMinNormal = std::numeric_limits<float>::min();
constexpr float kMax = std::numeric_limits<float>::max();
// Made from their bits, which fast-math lets a program write as it warns of
// infinity() and quiet_NaN().
constexpr float kInf = __builtin_bit_cast(float, 0x7F800000U);
constexpr float kMinSubnormal = __builtin_bit_cast(float, 0x00000001U);
constexpr float kNaN = __builtin_bit_cast(float, 0x7FC00000U);
constexpr float kSignallingNaN = __builtin_bit_cast(float, 0xFF800001U);

constexpr std::array<Row, 27> kRows{{
    {0.0F, 0.0F, 0},           {-0.0F, 0.0F, 0},         {0.0F, -0.0F, 0},
    {-0.0F, -0.0F, 0},         {1.0F, 1.0F, 1},          {-1.0F, 1.0F, 2},
    {-1.0F, -1.0F, 3},         {1.0F, -1.0F, 4},         {3.0F, 0.0F, 5},
    {-3.0F, 0.0F, 5},          {0.0F, 2.0F, 5},          {0.0F, -2.0F, 5},
    {3.0F, -0.0F, 5},          {-0.0F, -2.0F, 5},        {kMinNormal, kMinNormal, 1},
    {kMax, -kMax, 4},          {-kMax, kMax, 2},         {-kMinNormal, -kMax, 3},
    {kInf, kInf, 1},           {-kInf, kInf, 2},         {-kMinSubnormal, -kMinSubnormal, 3},
    {kMinSubnormal, -1.0F, 4}, {kMinSubnormal, 0.0F, 5}, {kNaN, 1.0F, 5},
    {-kNaN, -kNaN, 5},         {0.0F, kNaN, 5},          {kSignallingNaN, -1.0F, 5},
}};

constexpr bool every_row_holds() {
  // By index: std::array's iterators are constexpr only from C++17.
  for (std::size_t i = 0; i < kRows.size(); ++i) {  // NOLINT(modernize-loop-convert)
    const Row& row = kRows.at(i);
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
  const volatile Row* const rows = kRows.data();
  std::array<plane::Point, kRows.size()> points{};
  std::array<int, kRows.size()> codes{};
  for (std::size_t i = 0; i < kRows.size(); ++i) {
    points.at(i) = plane::Point{
        rows[i].x, rows[i].y};  // NOLINT(cppcoreguidelines-pro-bounds-pointer-arithmetic)
  }
  for (std::size_t i = 0; i < kRows.size(); ++i) {
    codes.at(i) = points.at(i).quadrant();
  }
  std::array<int, kRows.size()> batched{};
  plane::quadrants(points.data(), points.data() + points.size(), batched.data());
  int wrong = 0;
  for (std::size_t i = 0; i < kRows.size(); ++i) {
    const Row& row = kRows.at(i);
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
