// The position table that the tests of quadrant() share: points of every
// kind of float and the code each must get. C++14 with __builtin_bit_cast, as
// the header itself needs, for the tests that build it as other projects
// build the header, under any flags.
#pragma once

#include <array>

namespace plane_cases {

// Made from their bits, which fast-math lets a program write as it warns of
// infinity() and quiet_NaN().
constexpr float kMinSubnormal = __builtin_bit_cast(float, 0x00000001U);
constexpr float kMinNormal = __builtin_bit_cast(float, 0x00800000U);
constexpr float kMax = __builtin_bit_cast(float, 0x7F7FFFFFU);
constexpr float kInf = __builtin_bit_cast(float, 0x7F800000U);
constexpr float kNaN = __builtin_bit_cast(float, 0x7FC00000U);
constexpr float kSignallingNaN = __builtin_bit_cast(float, 0x7F800001U);
constexpr float kNegativeSignallingNaN = __builtin_bit_cast(float, 0xFF800001U);

struct PointCase {
  const char* name;
  float x;
  float y;
  int code;
};

constexpr std::array<PointCase, 41> kPointCases{{
    {"Origin", 0.0F, 0.0F, 0},
    {"OriginNegativeZeroX", -0.0F, 0.0F, 0},
    {"OriginNegativeZeroY", 0.0F, -0.0F, 0},
    {"OriginBothNegativeZero", -0.0F, -0.0F, 0},
    {"First", 1.0F, 1.0F, 1},
    {"Second", -1.0F, 1.0F, 2},
    {"Third", -1.0F, -1.0F, 3},
    {"Fourth", 1.0F, -1.0F, 4},
    {"SecondAwayFromTheUnit", -3.0F, 4.0F, 2},
    {"PositiveXAxis", 3.0F, 0.0F, 5},
    {"NegativeXAxis", -3.0F, 0.0F, 5},
    {"PositiveYAxis", 0.0F, 2.0F, 5},
    {"NegativeYAxis", 0.0F, -2.0F, 5},
    {"XAxisWithNegativeZeroY", 3.0F, -0.0F, 5},
    {"FractionOnXAxisWithNegativeZeroY", 2.5F, -0.0F, 5},
    {"YAxisWithNegativeZeroX", -0.0F, -2.0F, 5},
    {"SmallestNormalIsPositive", kMinNormal, kMinNormal, 1},
    {"SmallestSubnormalIsNegative", -kMinSubnormal, -kMinSubnormal, 3},
    {"SmallestSubnormalFourth", kMinSubnormal, -1.0F, 4},
    {"SmallestSubnormalOnXAxis", kMinSubnormal, 0.0F, 5},
    {"LargestFiniteFourth", kMax, -kMax, 4},
    {"LargestFiniteSecond", -kMax, kMax, 2},
    {"SmallestNormalAndLargestFiniteThird", -kMinNormal, -kMax, 3},
    {"InfinitiesFirst", kInf, kInf, 1},
    {"InfinitiesSecond", -kInf, kInf, 2},
    {"InfinitiesThird", -kInf, -kInf, 3},
    {"InfinityAndOneSecond", -kInf, 1.0F, 2},
    {"OneAndInfinityThird", -1.0F, -kInf, 3},
    {"InfinityOnYAxis", 0.0F, -kInf, 5},
    {"NotANumberIsOnNoSide", kNaN, 1.0F, 5},
    {"NotANumberAsYIsOnNoSide", 1.0F, kNaN, 5},
    {"NegativeNotANumbersAreOnNoSide", -kNaN, -kNaN, 5},
    {"NotANumberWithZeroIsOnNoSide", kNaN, 0.0F, 5},
    {"NotANumberAtZeroIsOnNoSide", 0.0F, -kNaN, 5},
    {"ZeroWithNotANumberIsOnNoSide", 0.0F, kNaN, 5},
    {"InfinityWithNotANumberIsOnNoSide", kInf, kNaN, 5},
    {"SignallingNotANumberIsOnNoSide", kSignallingNaN, 1.0F, 5},
    {"SignallingNotANumberAsYIsOnNoSide", -1.0F, kSignallingNaN, 5},
    {"NegativeSignallingNotANumberIsOnNoSide", kNegativeSignallingNaN, -1.0F, 5},
    {"NegativeSignallingNotANumberAsYIsOnNoSide", -1.0F, kNegativeSignallingNaN, 5},
    {"SignallingNotANumberWithZeroIsOnNoSide", kSignallingNaN, 0.0F, 5},
}};

}  // namespace plane_cases
