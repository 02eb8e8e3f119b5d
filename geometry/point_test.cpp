#include "geometry/point.hpp"

#include <gtest/gtest.h>

#include <array>
#include <cmath>
#include <cstddef>
#include <iterator>
#include <limits>
#include <numeric>
#include <ostream>
#include <string>
#include <type_traits>
#include <vector>

namespace plane {
namespace {

// The layout that the coordinates keep: two IEEE floats, x first.
static_assert(std::numeric_limits<float>::is_iec559);
static_assert(sizeof(float) == 4);
static_assert(std::is_standard_layout_v<Point>);
static_assert(std::is_trivially_copyable_v<Point>);
static_assert(sizeof(Point) == 2 * sizeof(float));
static_assert(offsetof(Point, x) == 0);
static_assert(offsetof(Point, y) == sizeof(float));
static_assert(std::is_same_v<decltype(Point{}.x), float>);
static_assert(std::is_same_v<decltype(Point{}.y), float>);

// The three constructions, usable at compile time.
static_assert(std::is_nothrow_default_constructible_v<Point>);
static_assert(std::is_nothrow_constructible_v<Point, float>);
static_assert(std::is_nothrow_constructible_v<Point, float, float>);
static_assert(!std::is_convertible_v<float, Point>, "one value must be explicit");
static_assert(Point{}.x == 0.0F && Point{}.y == 0.0F);
static_assert(Point{5.0F}.x == 5.0F && Point{5.0F}.y == 0.0F);
static_assert(Point{1.5F, -2.5F}.x == 1.5F && Point{1.5F, -2.5F}.y == -2.5F);

// quadrant: a const, non-throwing int, computable at compile time.
static_assert(std::is_same_v<decltype(std::declval<const Point&>().quadrant()), int>);
static_assert(noexcept(std::declval<const Point&>().quadrant()));
static_assert(Point{-1.0F, -1.0F}.quadrant() == 3);

constexpr float kMinNormal = std::numeric_limits<float>::min();
constexpr float kMax = std::numeric_limits<float>::max();
constexpr float kInf = std::numeric_limits<float>::infinity();
constexpr float kMinSubnormal = std::numeric_limits<float>::denorm_min();
constexpr float kNaN = std::numeric_limits<float>::quiet_NaN();
constexpr float kSignallingNaN = std::numeric_limits<float>::signaling_NaN();

// Constant evaluation reads the same bits as a run does.
static_assert(Point{kMinSubnormal, -kMinSubnormal}.quadrant() == 4);
static_assert(Point{-0.0F, kMinSubnormal}.quadrant() == 5);
static_assert(Point{-kInf, kInf}.quadrant() == 2);
static_assert(Point{kNaN, 0.0F}.quadrant() == 5);
static_assert(Point{kSignallingNaN, -1.0F}.quadrant() == 5);

struct QuadrantCase {
  const char* name;
  Point point;
  int code;
};

void PrintTo(const QuadrantCase& row, std::ostream* os) { *os << row.name; }

class QuadrantTest : public testing::TestWithParam<QuadrantCase> {};

TEST_P(QuadrantTest, GivesThePositionCode) {
  const QuadrantCase& c = GetParam();
  EXPECT_EQ(c.point.quadrant(), c.code) << "(" << c.point.x << ", " << c.point.y << ")";
}

INSTANTIATE_TEST_SUITE_P(
    PositionTable, QuadrantTest,
    testing::Values(QuadrantCase{"Origin", Point{0.0F, 0.0F}, 0},
                    QuadrantCase{"OriginNegativeZeroX", Point{-0.0F, 0.0F}, 0},
                    QuadrantCase{"OriginNegativeZeroY", Point{0.0F, -0.0F}, 0},
                    QuadrantCase{"OriginBothNegativeZero", Point{-0.0F, -0.0F}, 0},
                    QuadrantCase{"First", Point{1.0F, 1.0F}, 1},
                    QuadrantCase{"Second", Point{-1.0F, 1.0F}, 2},
                    QuadrantCase{"Third", Point{-1.0F, -1.0F}, 3},
                    QuadrantCase{"Fourth", Point{1.0F, -1.0F}, 4},
                    QuadrantCase{"PositiveXAxis", Point{3.0F, 0.0F}, 5},
                    QuadrantCase{"NegativeXAxis", Point{-3.0F, 0.0F}, 5},
                    QuadrantCase{"PositiveYAxis", Point{0.0F, 2.0F}, 5},
                    QuadrantCase{"NegativeYAxis", Point{0.0F, -2.0F}, 5},
                    QuadrantCase{"XAxisWithNegativeZeroY", Point{3.0F, -0.0F}, 5},
                    QuadrantCase{"YAxisWithNegativeZeroX", Point{-0.0F, -2.0F}, 5},
                    QuadrantCase{"SmallestNormalIsPositive", Point{kMinNormal, kMinNormal}, 1},
                    QuadrantCase{"SmallestSubnormalIsNegative",
                                 Point{-kMinSubnormal, -kMinSubnormal}, 3},
                    QuadrantCase{"SmallestSubnormalOnXAxis", Point{kMinSubnormal, 0.0F}, 5},
                    QuadrantCase{"LargestFiniteFourth", Point{kMax, -kMax}, 4},
                    QuadrantCase{"LargestFiniteSecond", Point{-kMax, kMax}, 2},
                    QuadrantCase{"InfinitiesFirst", Point{kInf, kInf}, 1},
                    QuadrantCase{"InfinitiesThird", Point{-kInf, -kInf}, 3},
                    QuadrantCase{"NotANumberIsOnNoSide", Point{kNaN, 1.0F}, 5},
                    QuadrantCase{"SignallingNotANumberIsOnNoSide", Point{-1.0F, kSignallingNaN}, 5},
                    QuadrantCase{"NotANumberAtZeroIsOnNoSide", Point{0.0F, -kNaN}, 5},
                    QuadrantCase{"OneValueOnXAxis", Point{5.0F}, 5},
                    QuadrantCase{"OneValueZeroIsOrigin", Point{0.0F}, 0},
                    QuadrantCase{"DefaultIsOrigin", Point{}, 0}),
    [](const testing::TestParamInfo<QuadrantCase>& row) { return std::string{row.param.name}; });

TEST(PointTest, StoresCoordinatesUnchanged) {
  const Point p{kMinSubnormal, -kMax};
  EXPECT_EQ(p.x, kMinSubnormal);
  EXPECT_EQ(p.y, -kMax);
  const Point negative_zero{-0.0F};
  EXPECT_TRUE(std::signbit(negative_zero.x));
  EXPECT_FALSE(std::signbit(negative_zero.y));
}

// The position table as written: each row tested in turn, the first that
// holds giving the code.
int first_row_that_holds(float x, float y) {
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

TEST(PointTest, GivesTheTableResultForEveryPairOfSpecialValues) {
  const std::array specials{0.0F,        -0.0F, kMinSubnormal, -kMinSubnormal, kMinNormal,
                            -kMinNormal, 1.0F,  -1.0F,         kMax,           -kMax,
                            kInf,        -kInf, kNaN,          -kNaN,          kSignallingNaN};
  for (const float x : specials) {
    for (const float y : specials) {
      EXPECT_EQ(Point(x, y).quadrant(), first_row_that_holds(x, y)) << "(" << x << ", " << y << ")";
    }
  }
}

// quadrants over count points from start, into codes from offset: the codes
// are quadrant's, the end is the end of what it wrote, and nothing else is
// touched.
::testing::AssertionResult classifies_batch(const std::vector<Point>& points, std::size_t start,
                                            std::size_t count, std::size_t offset) {
  constexpr int kUntouched = -1;
  std::vector<int> codes(offset + count + 1, kUntouched);
  const Point* const first = &points[start];
  int* const out = &codes[offset];
  const auto length = static_cast<std::ptrdiff_t>(count);
  if (quadrants(first, std::next(first, length), out) != std::next(out, length)) {
    return ::testing::AssertionFailure() << "the end is not that of what it wrote";
  }
  for (std::size_t i = 0; i < codes.size(); ++i) {
    const bool written = i >= offset && i < offset + count;
    const int expected = written ? points[start + i - offset].quadrant() : kUntouched;
    if (codes[i] != expected) {
      return ::testing::AssertionFailure()
             << "code " << i << " is " << codes[i] << ", not " << expected;
    }
  }
  return ::testing::AssertionSuccess();
}

// quadrants over every pair of special values, from every start within a
// vector's width, for every short length and to the end, into codes at
// every offset within a vector.
TEST(PointTest, QuadrantsGivesEachPointsCodeForAnyLengthAndAlignment) {
  const std::array specials{0.0F,        -0.0F, kMinSubnormal, -kMinSubnormal, kMinNormal,
                            -kMinNormal, 1.0F,  -1.0F,         kMax,           -kMax,
                            kInf,        -kInf, kNaN,          -kNaN,          kSignallingNaN};
  std::vector<Point> points;
  for (const float x : specials) {
    for (const float y : specials) {
      points.emplace_back(x, y);
    }
  }
  const std::size_t widest = 16;
  for (std::size_t start = 0; start < widest; ++start) {
    std::vector<std::size_t> counts(3 * widest);
    std::iota(counts.begin(), counts.end(), std::size_t{0});
    counts.push_back(points.size() - start);
    for (const std::size_t count : counts) {
      for (std::size_t offset = 0; offset < 4; ++offset) {
        ASSERT_TRUE(classifies_batch(points, start, count, offset))
            << count << " points from " << start << ", written from " << offset;
      }
    }
  }
}

}  // namespace
}  // namespace plane
