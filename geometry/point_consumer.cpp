// A program of another project's that uses Point, built with any compiler,
// standard library, standard and flags: it exits 0 when every row of the
// position table gives its code in constant evaluation, through a call and
// in a loop over points.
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

// The rows that hold under any floating-point flags: zeros, normal numbers
// and the largest finite ones; without fast-math, infinities, subnormals and
// NaN besides.
#if defined(__FAST_MATH__) || (defined(__FINITE_MATH_ONLY__) && __FINITE_MATH_ONLY__)
#define FAST_MATH 1  // NOLINT(cppcoreguidelines-macro-usage)
#endif
#if defined(FAST_MATH)
constexpr std::size_t kSpecialRows = 0;
#else
constexpr std::size_t kSpecialRows = 8;
constexpr float kInf = std::numeric_limits<float>::infinity();
constexpr float kMinSubnormal = std::numeric_limits<float>::denorm_min();
constexpr float kNaN = std::numeric_limits<float>::quiet_NaN();
#endif

constexpr std::array<Row, 18 + kSpecialRows> kRows{{
    {0.0F, 0.0F, 0},           {-0.0F, 0.0F, 0},         {0.0F, -0.0F, 0},
    {-0.0F, -0.0F, 0},         {1.0F, 1.0F, 1},          {-1.0F, 1.0F, 2},
    {-1.0F, -1.0F, 3},         {1.0F, -1.0F, 4},         {3.0F, 0.0F, 5},
    {-3.0F, 0.0F, 5},          {0.0F, 2.0F, 5},          {0.0F, -2.0F, 5},
    {3.0F, -0.0F, 5},          {-0.0F, -2.0F, 5},        {kMinNormal, kMinNormal, 1},
    {kMax, -kMax, 4},          {-kMax, kMax, 2},         {-kMinNormal, -kMax, 3},
#if !defined(FAST_MATH)
    {kInf, kInf, 1},           {-kInf, kInf, 2},         {-kMinSubnormal, -kMinSubnormal, 3},
    {kMinSubnormal, -1.0F, 4}, {kMinSubnormal, 0.0F, 5}, {kNaN, 1.0F, 5},
    {-kNaN, -kNaN, 5},         {0.0F, kNaN, 5},
#endif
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
  volatile float source = 1.0F;
  const float one = source;
  std::array<plane::Point, kRows.size()> points{};
  std::array<int, kRows.size()> codes{};
  for (std::size_t i = 0; i < kRows.size(); ++i) {
    points.at(i) = plane::Point{kRows.at(i).x * one, kRows.at(i).y * one};
  }
  for (std::size_t i = 0; i < kRows.size(); ++i) {
    codes.at(i) = points.at(i).quadrant();
  }
  int wrong = 0;
  for (std::size_t i = 0; i < kRows.size(); ++i) {
    const Row& row = kRows.at(i);
    const int called = quadrant_of(points.at(i));
    if (codes.at(i) != row.code || called != row.code) {
      std::cout << "(" << row.x << ", " << row.y << "): " << codes.at(i) << " in the loop, "
                << called << " through a call, not " << row.code << "\n";
      ++wrong;
    }
  }
  return wrong == 0 ? 0 : 1;
}
