// The batch classification with AVX-512 (F, BW, DQ and VL: x86-64-v4),
// sixteen points a vector. Included by x86.hpp, which names the target
// (PLANE_TARGET_AVX512).
#ifndef PLANE_GEOMETRY_ARCH_X86_AVX512_HPP_
#define PLANE_GEOMETRY_ARCH_X86_AVX512_HPP_

#include "x86_avx2.hpp"

// C++14 has no nested namespace definitions.
namespace plane {  // NOLINT(modernize-concat-nested-namespaces)
inline namespace PLANE_BATCH_LEVEL {
namespace batch {  // NOLINT(modernize-concat-nested-namespaces)
namespace avx512 {

// NOLINTBEGIN(cppcoreguidelines-pro-bounds-pointer-arithmetic,readability-magic-numbers,cppcoreguidelines-avoid-magic-numbers)
using Bits = unsigned int __attribute__((vector_size(64)));
using Ints = int __attribute__((vector_size(64)));
constexpr detail::Offset kPoints = 16;

// The codes of sixteen points from their coordinates' bits, as
// quadrant_of_bits gives them: the tests are mask registers, and the select
// a masked add.
PLANE_TARGET_AVX512 inline Ints quadrants_of_bits(Bits x, Bits y) noexcept {
  const Bits x_magnitude = x + x;
  const Bits y_magnitude = y + y;
  const Ints x_offset = __builtin_bit_cast(Ints, x_magnitude + detail::Offsets::kToSigned);
  const Ints y_offset = __builtin_bit_cast(Ints, y_magnitude + detail::Offsets::kToSigned);
  const Ints signs = ((__builtin_bit_cast(Ints, y) >> 31) & 3) ^ __builtin_bit_cast(Ints, x >> 31U);
  const Ints greater = x_offset > y_offset ? x_offset : y_offset;
  const Ints origin_or_axis = ((x_magnitude | y_magnitude) != 0U) & 5;
  return greater <= detail::Offsets::kLastInQuadrant ? signs + 1 : origin_or_axis;
}

// Classifies sixteen points, read as x, y pairs from points: AVX-512
// permutes two sources across the whole vector in one step, so the codes
// come out in order.
PLANE_TARGET_AVX512 inline void quadrants_of_vectors(const Point* points, int* codes) noexcept {
  Bits low;
  Bits high;
  __builtin_memcpy(&low, points, sizeof low);
  __builtin_memcpy(&high, points + kPoints / 2, sizeof high);
  const Bits x =
      __builtin_shufflevector(low, high, 0, 2, 4, 6, 8, 10, 12, 14, 16, 18, 20, 22, 24, 26, 28, 30);
  const Bits y =
      __builtin_shufflevector(low, high, 1, 3, 5, 7, 9, 11, 13, 15, 17, 19, 21, 23, 25, 27, 29, 31);
  const Ints code = quadrants_of_bits(x, y);
  __builtin_memcpy(codes, &code, sizeof code);
}

// Writes the codes of [first, last) from out on; returns their end.
PLANE_TARGET_AVX512 inline int* quadrants(const Point* first, const Point* last,
                                          int* out) noexcept {
  return by_vectors<kPoints, quadrants_of_vectors>(first, last, out);
}
// NOLINTEND(cppcoreguidelines-pro-bounds-pointer-arithmetic,readability-magic-numbers,cppcoreguidelines-avoid-magic-numbers)

}  // namespace avx512
}  // namespace batch
}  // namespace PLANE_BATCH_LEVEL
}  // namespace plane

#endif  // PLANE_GEOMETRY_ARCH_X86_AVX512_HPP_
