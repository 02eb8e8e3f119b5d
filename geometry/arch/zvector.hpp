// The batch classification with the vector facility of z13 and later, four
// points a vector. Included by geometry/point.hpp.
#ifndef PLANE_GEOMETRY_ARCH_ZVECTOR_HPP_
#define PLANE_GEOMETRY_ARCH_ZVECTOR_HPP_

// NOLINTBEGIN(cppcoreguidelines-macro-usage)
#if __ARCH__ >= 13
#define PLANE_BATCH_LEVEL zvector_z15
#elif __ARCH__ >= 12
#define PLANE_BATCH_LEVEL zvector_z14
#else
#define PLANE_BATCH_LEVEL zvector_z13
#endif
// NOLINTEND(cppcoreguidelines-macro-usage)

#include "scalar.hpp"

// C++14 has no nested namespace definitions.
namespace plane {  // NOLINT(modernize-concat-nested-namespaces)
inline namespace PLANE_BATCH_LEVEL {
namespace batch {  // NOLINT(modernize-concat-nested-namespaces)
namespace zvector {

// NOLINTBEGIN(cppcoreguidelines-pro-bounds-pointer-arithmetic,readability-magic-numbers,cppcoreguidelines-avoid-magic-numbers)
using Bits = unsigned int __attribute__((vector_size(16)));
using Ints = int __attribute__((vector_size(16)));
using Floats = float __attribute__((vector_size(16)));
constexpr detail::Offset kPoints = 4;

// The codes of four points from their coordinates' bits, as
// quadrant_of_bits gives them.
inline Ints quadrants_of_bits(Bits x, Bits y) noexcept {
  // One range compare tells whether a coordinate's bits lie in [0x00000001,
  // 0x7F800000] or [0x80000001, 0xFF800000], those of the numbers that are
  // neither zero nor NaN; another whether x | y is either zero. The
  // quadrant is 1 + (x's sign ^ y's sign) with y's sign rotated in as its
  // second bit; inserting it where the point is in a quadrant is the select.
  const Bits quadrant_coordinates = {1U, 0x7F800000U, 0x80000001U, 0xFF800000U};
  const Bits zeros = {0U, 0U, 0x80000000U, 0x80000000U};
  const Bits at_least_at_most = {0xA0000000U, 0xC0000000U, 0xA0000000U, 0xC0000000U};
  const Bits second_bit = {2U, 2U, 2U, 2U};
  const Bits in_quadrant = __builtin_s390_vstrcf(x, quadrant_coordinates, at_least_at_most, 4) &
                           __builtin_s390_vstrcf(y, quadrant_coordinates, at_least_at_most, 4);
  const Bits origin = __builtin_s390_vstrcf(x | y, zeros, at_least_at_most, 4);
  const Bits from_the_signs = __builtin_s390_verimf((x ^ y) >> 31U, y, second_bit, 2) + 1U;
  return __builtin_bit_cast(Ints,
                            __builtin_s390_verimf(~origin & 5U, from_the_signs, in_quadrant, 0));
}

// Classifies four points, read as x, y pairs from points.
inline void quadrants_of_vectors(const Point* points, int* codes) noexcept {
  const FourPoints<Floats, Bits> four(points);
  const Ints code =
      quadrants_of_bits(__builtin_bit_cast(Bits, four.x), __builtin_bit_cast(Bits, four.y));
  __builtin_memcpy(codes, &code, sizeof code);
}

// The fewer than four points left of a batch, one or more, in one vector:
// loads with a length (VLL, which takes the last byte's index) read only
// those points and a store with one (VSTL) writes only their codes, so
// neither touches memory past them. The lanes past the batch hold zeros,
// which raise nothing.
struct Rest {
  static int* quadrants(const Point* first, const Point* last, int* out) noexcept {
    using Bytes = signed char __attribute__((vector_size(16)));
    const auto count = static_cast<unsigned int>(last - first);
    const unsigned int bytes = count * sizeof(Point);
    const Floats low =
        __builtin_bit_cast(Floats, __builtin_s390_vll(bytes > 16 ? 15 : bytes - 1, first));
    Floats high{};
    if (bytes > 16) {
      high = __builtin_bit_cast(Floats, __builtin_s390_vll(bytes - 17, first + 2));
    }
    const Floats x = __builtin_shufflevector(low, high, 0, 2, 4, 6);
    const Floats y = __builtin_shufflevector(low, high, 1, 3, 5, 7);
    const Ints code = quadrants_of_bits(__builtin_bit_cast(Bits, x), __builtin_bit_cast(Bits, y));
    __builtin_s390_vstl(__builtin_bit_cast(Bytes, code), count * sizeof(int) - 1, out);
    return out + count;
  }
};

// Writes the codes of [first, last) from out on; returns their end.
inline int* quadrants(const Point* first, const Point* last, int* out) noexcept {
  return by_vectors<kPoints, quadrants_of_vectors, Rest>(first, last, out);
}
// NOLINTEND(cppcoreguidelines-pro-bounds-pointer-arithmetic,readability-magic-numbers,cppcoreguidelines-avoid-magic-numbers)

// The name of the path, as quadrants_path gives it; the cap it takes.
inline const char* path() noexcept { return "zvector"; }
inline bool cap(const char* widest) noexcept { return takes_cap(widest, path()); }

}  // namespace zvector
}  // namespace batch
}  // namespace PLANE_BATCH_LEVEL
}  // namespace plane

#endif  // PLANE_GEOMETRY_ARCH_ZVECTOR_HPP_
