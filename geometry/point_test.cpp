/*
 * Checks Point's layout and constructions at compile time, then quadrant and the batch function
 * quadrants at run time. quadrant is held against a table of cases and against
 * first_row_that_holds, a plain restatement of the same rules. It then supplies the expected codes
 * for quadrants, so a wrong quadrant makes the batch results meaningless and should be ruled out
 * first. On x86 compilers with __builtin_shufflevector, level_of is also fed descriptions of
 * processors, so its tests do not depend on the machine that runs them.
 */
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

#include "geometry/point_cases.hpp"

namespace plane {
namespace {

// The version a consumer tests is the project's.
static_assert(PLANE_VERSION == PLANE_PROJECT_VERSION);

// The layout that the coordinates keep: two IEEE floats, x first.
static_assert(std::numeric_limits<float>::is_iec559);
// is_iec559 alone does not fix the width, since a 64-bit type can satisfy it too.
static_assert(sizeof(float) == 4);
// Standard layout is what lets offsetof be used on Point below.
static_assert(std::is_standard_layout_v<Point>);
static_assert(std::is_trivially_copyable_v<Point>);
// No padding and no hidden member: an array of points is x, y, x, y without gaps, 8 bytes a point.
static_assert(sizeof(Point) == 2 * sizeof(float));
static_assert(offsetof(Point, x) == 0);
static_assert(offsetof(Point, y) == sizeof(float));
static_assert(std::is_same_v<decltype(Point{}.x), float>);
static_assert(std::is_same_v<decltype(Point{}.y), float>);

// The three constructions, usable at compile time.
static_assert(std::is_nothrow_default_constructible_v<Point>);
static_assert(std::is_nothrow_constructible_v<Point, float>);
static_assert(std::is_nothrow_constructible_v<Point, float, float>);
// is_convertible asks about implicit conversion only, so it can be false while the construction
// from one float above still holds.
static_assert(!std::is_convertible_v<float, Point>, "one value must be explicit");
static_assert(Point{}.x == 0.0F && Point{}.y == 0.0F);
static_assert(Point{5.0F}.x == 5.0F && Point{5.0F}.y == 0.0F);
static_assert(Point{1.5F, -2.5F}.x == 1.5F && Point{1.5F, -2.5F}.y == -2.5F);

// quadrant: a const, non-throwing int, computable at compile time.
static_assert(std::is_same_v<decltype(std::declval<const Point&>().quadrant()), int>);
static_assert(noexcept(std::declval<const Point&>().quadrant()));
static_assert(Point{-1.0F, -1.0F}.quadrant() == 3);

using plane_cases::kInf;
using plane_cases::kMax;
using plane_cases::kMinNormal;
using plane_cases::kMinSubnormal;
using plane_cases::kNaN;
using plane_cases::kSignallingNaN;

// Constant evaluation reads the same bits as a run does.
static_assert(Point{kMinSubnormal, -kMinSubnormal}.quadrant() == 4);
// Negative zero compares equal to zero, so x lies on the axis although its sign bit is set.
static_assert(Point{-0.0F, kMinSubnormal}.quadrant() == 5);
static_assert(Point{-kInf, kInf}.quadrant() == 2);
// NaN is not equal to zero, so a zero beside it does not make the origin.
static_assert(Point{kNaN, 0.0F}.quadrant() == 5);
static_assert(Point{kSignallingNaN, -1.0F}.quadrant() == 5);

class QuadrantTest : public testing::TestWithParam<plane_cases::PointCase> {};

TEST_P(QuadrantTest, GivesThePositionCode) {
  const plane_cases::PointCase& c = GetParam();
  // The inner parentheses keep the comma inside the braces from splitting the macro's arguments.
  EXPECT_EQ((Point{c.x, c.y}.quadrant()), c.code) << "(" << c.x << ", " << c.y << ")";
}

// Each row's name becomes part of a test's name, so GoogleTest needs it to be unique and made of
// letters, digits or underscores.
INSTANTIATE_TEST_SUITE_P(PositionTable, QuadrantTest, testing::ValuesIn(plane_cases::kPointCases),
                         [](const testing::TestParamInfo<plane_cases::PointCase>& row) {
                           return std::string{row.param.name};
                         });

// The constructions of fewer than two coordinates.
TEST(PointTest, OneValueIsOnTheXAxis) { EXPECT_EQ(Point{5.0F}.quadrant(), 5); }
TEST(PointTest, OneValueZeroIsTheOrigin) { EXPECT_EQ(Point{0.0F}.quadrant(), 0); }
TEST(PointTest, DefaultIsTheOrigin) { EXPECT_EQ(Point{}.quadrant(), 0); }

TEST(PointTest, StoresCoordinatesUnchanged) {
  const Point p{kMinSubnormal, -kMax};
  EXPECT_EQ(p.x, kMinSubnormal);
  EXPECT_EQ(p.y, -kMax);
  // EXPECT_EQ cannot tell -0.0 from 0.0, so the sign bit is read instead; y, which was not given,
  // must be positive zero.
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
  // True for all four sign combinations of zero.
  if (x == 0.0F && y == 0.0F) {
    return 0;
  }
  // Reached with exactly one coordinate zero, as in (0, 3), or with a NaN in either, since every
  // comparison above is then false.
  return 5;
}

TEST(PointTest, GivesTheTableResultForEveryPairOfSpecialValues) {
  // The element type is deduced, so every value must be a float. The 15 values make 225 pairs.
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
  // Outside the codes 0 to 5, so a slot that was never written cannot pass for a written one.
  constexpr int kUntouched = -1;
  // The slots before offset and the one after the batch are guards. With offset 2 and count 3
  // there are six slots, and 0, 1 and 5 must stay untouched. The last one also keeps
  // &codes[offset] valid when count is 0.
  std::vector<int> codes(offset + count + 1, kUntouched);
  // Needs start below points.size() even for an empty batch, and start + count no greater than it.
  const Point* const first = &points[start];
  int* const out = &codes[offset];
  const auto length = static_cast<std::ptrdiff_t>(count);
  if (quadrants(first, std::next(first, length), out) != std::next(out, length)) {
    return ::testing::AssertionFailure() << "the end is not that of what it wrote";
  }
  for (std::size_t i = 0; i < codes.size(); ++i) {
    const bool written = i >= offset && i < offset + count;
    // Slot offset holds the code of point start: with start 5 and offset 2, slot 4 belongs to
    // point 7.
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
    // Counts 0 to 47, then the one that reaches the end. The furthest short batch ends at 15 + 47
    // = 62, well within the 225 points.
    std::vector<std::size_t> counts(3 * widest);
    std::iota(counts.begin(), counts.end(), std::size_t{0});
    counts.push_back(points.size() - start);
    for (const std::size_t count : counts) {
      // Four ints fill 16 bytes, so these offsets cover each int position in a vector of that
      // size.
      for (std::size_t offset = 0; offset < 4; ++offset) {
        ASSERT_TRUE(classifies_batch(points, start, count, offset))
            << count << " points from " << start << ", written from " << offset;
      }
    }
  }
}

// The path that the x86 batch classification chooses, from what CPUID and
// XGETBV say of the processor and of the state its operating system saves.
#if (defined(__x86_64__) || defined(__i386__)) && defined(__has_builtin)
#if __has_builtin(__builtin_shufflevector)
using batch::x86::Level;
using batch::x86::Processor;

struct ProcessorCase {
  const char* name;
  Processor processor;
  Level level;
};

// GoogleTest finds this by argument-dependent lookup and prints the name instead of the struct's
// bytes.
void PrintTo(const ProcessorCase& row, std::ostream* out) { *out << row.name; }

// CPUID's bits: leaf 1 EDX's SSE and SSE2; leaf 1 ECX's SSE3 to SSE4.2,
// OSXSAVE and AVX; leaf 7 EBX's AVX2, AVX-512 F, DQ, CD, BW and VL. XCR0's
// x87, SSE, AVX, opmask, ZMM_Hi256 and Hi16_ZMM states.
constexpr unsigned int kSse = 1U << 25U;
constexpr unsigned int kSse2 = 1U << 26U;
// Bits 0, 9, 19 and 20: SSE3, SSSE3, SSE4.1 and SSE4.2.
constexpr unsigned int kSse3ToSse42 = 0x00180201U;
constexpr unsigned int kOsxsave = 1U << 27U;
constexpr unsigned int kAvx = 1U << 28U;
constexpr unsigned int kAvx2 = 1U << 5U;
constexpr unsigned int kAvx512F = 1U << 16U;
constexpr unsigned int kAvx512Dq = 1U << 17U;
constexpr unsigned int kAvx512Cd = 1U << 28U;
constexpr unsigned int kAvx512Bw = 1U << 30U;
constexpr unsigned int kAvx512Vl = 1U << 31U;
constexpr unsigned int kAvx512 = kAvx512F | kAvx512Dq | kAvx512Cd | kAvx512Bw | kAvx512Vl;
constexpr unsigned long long kX87Sse = 0x3U;
constexpr unsigned long long kYmm = 0x7U;
// The three states of kYmm, 0x7, plus bits 5 to 7, 0xE0, for the AVX-512 states.
constexpr unsigned long long kZmm = 0xE7U;
// OSXSAVE is left out so that a row can describe a system that has not enabled it.
constexpr unsigned int kZen5Ecx = kSse3ToSse42 | kAvx;
constexpr unsigned int kEdx = kSse | kSse2;

class LevelTest : public testing::TestWithParam<ProcessorCase> {};

TEST_P(LevelTest, IsTheWidestPathBothRun) {
  // level_of works from the values passed in, so a row can describe a processor other than the
  // host.
  EXPECT_EQ(batch::x86::level_of(GetParam().processor), GetParam().level);
}

// The first four rows keep the same processor features and vary only what the operating system
// saves, which moves the level from kAvx512 down to kSse2. The Knights Landing row has all the
// state but lacks DQ, BW and VL, so it gets kAvx2. AvxButNoLeaf7 sets the AVX2 bit with max_leaf
// 6, so it passes only if leaf 7 is ignored when the processor does not report it.
INSTANTIATE_TEST_SUITE_P(
    Processors, LevelTest,
    testing::Values(
        ProcessorCase{"Zen5SavingZmm",
                      {.max_leaf = 0x10,
                       .leaf1_ecx = kZen5Ecx | kOsxsave,
                       .leaf1_edx = kEdx,
                       .leaf7_ebx = kAvx2 | kAvx512,
                       .xcr0 = kZmm},
                      Level::kAvx512},
        ProcessorCase{"Zen5UnderAnOsThatSavesNoAvxState",
                      {.max_leaf = 0x10,
                       .leaf1_ecx = kZen5Ecx,
                       .leaf1_edx = kEdx,
                       .leaf7_ebx = kAvx2 | kAvx512},
                      Level::kSse2},
        ProcessorCase{"Zen5UnderAnOsThatSavesSseStateAlone",
                      {.max_leaf = 0x10,
                       .leaf1_ecx = kZen5Ecx | kOsxsave,
                       .leaf1_edx = kEdx,
                       .leaf7_ebx = kAvx2 | kAvx512,
                       .xcr0 = kX87Sse},
                      Level::kSse2},
        ProcessorCase{"Zen5UnderAnOsThatSavesYmmButNotZmm",
                      {.max_leaf = 0x10,
                       .leaf1_ecx = kZen5Ecx | kOsxsave,
                       .leaf1_edx = kEdx,
                       .leaf7_ebx = kAvx2 | kAvx512,
                       .xcr0 = kYmm},
                      Level::kAvx2},
        ProcessorCase{"Avx512FAndCdAloneAsKnightsLanding",
                      {.max_leaf = 0xD,
                       .leaf1_ecx = kZen5Ecx | kOsxsave,
                       .leaf1_edx = kEdx,
                       .leaf7_ebx = kAvx2 | kAvx512F | kAvx512Cd,
                       .xcr0 = kZmm},
                      Level::kAvx2},
        ProcessorCase{"HaswellSavingYmm",
                      {.max_leaf = 0xD,
                       .leaf1_ecx = kZen5Ecx | kOsxsave,
                       .leaf1_edx = kEdx,
                       .leaf7_ebx = kAvx2,
                       .xcr0 = kYmm},
                      Level::kAvx2},
        ProcessorCase{
            "SandyBridgeAvxWithoutAvx2",
            {.max_leaf = 0xD, .leaf1_ecx = kZen5Ecx | kOsxsave, .leaf1_edx = kEdx, .xcr0 = kYmm},
            Level::kSse2},
        ProcessorCase{"AvxButNoLeaf7",
                      {.max_leaf = 0x6,
                       .leaf1_ecx = kZen5Ecx | kOsxsave,
                       .leaf1_edx = kEdx,
                       .leaf7_ebx = kAvx2,
                       .xcr0 = kYmm},
                      Level::kSse2},
        ProcessorCase{
            "PentiumIIIWithoutSse2", {.max_leaf = 0x3, .leaf1_edx = kSse}, Level::kScalar},
        ProcessorCase{"NoCpuid", {}, Level::kScalar}),
    [](const testing::TestParamInfo<ProcessorCase>& row) { return std::string{row.param.name}; });
#endif
#endif

}  // namespace
}  // namespace plane
