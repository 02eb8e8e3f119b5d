// The batch classification with AVX2, eight points a vector. Included by
// x86.hpp, which names the target (PLANE_TARGET_AVX2).
#ifndef PLANE_GEOMETRY_ARCH_X86_AVX2_HPP_
#define PLANE_GEOMETRY_ARCH_X86_AVX2_HPP_

#include "x86_sse2.hpp"

// C++14 has no nested namespace definitions.
namespace plane {  // NOLINT(modernize-concat-nested-namespaces)
inline namespace PLANE_BATCH_LEVEL {
namespace batch {  // NOLINT(modernize-concat-nested-namespaces)
namespace avx2 {

// NOLINTBEGIN(cppcoreguidelines-pro-bounds-pointer-arithmetic,readability-magic-numbers,cppcoreguidelines-avoid-magic-numbers)
using Bits = unsigned int __attribute__((vector_size(32)));
using Ints = int __attribute__((vector_size(32)));
using Bytes = unsigned char __attribute__((vector_size(32)));
using Floats = float __attribute__((vector_size(32)));
constexpr detail::Offset kPoints = 8;

// The codes of eight points from their coordinates' bits, as
// quadrant_of_bits gives them, each test a mask that is -1 where it holds.
PLANE_TARGET_AVX2 inline Ints quadrants_of_bits(Bits x, Bits y) noexcept {
  const LaneTests<Bits, Ints> t(x, y);
  const Ints in_no_quadrant =
      (t.x_offset > t.y_offset ? t.x_offset : t.y_offset) > detail::Offsets::kLastInQuadrant;
  // The least byte of signs + 1 and 5 in a quadrant, of -1 and 0 or 5 off
  // them.
  const Bytes within =
      __builtin_bit_cast(Bytes, t.signs + 1) | __builtin_bit_cast(Bytes, in_no_quadrant);
  const Bytes off = __builtin_bit_cast(Bytes, ~((t.x_magnitude | t.y_magnitude) == 0U) & 5);
  return __builtin_bit_cast(Ints, within < off ? within : off);
}

// Classifies eight points, read as x, y pairs from points. AVX2 shuffles
// two sources within each 128-bit lane, as floats in one instruction: the
// points come out in the order 0 1 4 5 2 3 6 7, put right once, on the
// codes.
PLANE_TARGET_AVX2 inline void quadrants_of_vectors(const Point* points, int* codes) noexcept {
  Floats low;
  Floats high;
  __builtin_memcpy(&low, points, sizeof low);
  __builtin_memcpy(&high, points + kPoints / 2, sizeof high);
  const Floats x = __builtin_shufflevector(low, high, 0, 2, 8, 10, 4, 6, 12, 14);
  const Floats y = __builtin_shufflevector(low, high, 1, 3, 9, 11, 5, 7, 13, 15);
  const Ints lanes = quadrants_of_bits(__builtin_bit_cast(Bits, x), __builtin_bit_cast(Bits, y));
  const Ints code = __builtin_shufflevector(lanes, lanes, 0, 1, 4, 5, 2, 3, 6, 7);
  __builtin_memcpy(codes, &code, sizeof code);
}

// The fewer than eight points left of a batch: four by SSE2's vector where
// there are four, the rest by the loop over quadrant.
struct Rest {
  PLANE_TARGET_AVX2 static int* quadrants(const Point* first, const Point* last,
                                          int* out) noexcept {
    if (last - first >= sse2::kPoints) {
      sse2::quadrants_of_vectors(first, out);
      first += sse2::kPoints;
      out += sse2::kPoints;
    }
    return scalar::quadrants(first, last, out);
  }
};

// Writes the codes of [first, last) from out on; returns their end.
PLANE_TARGET_AVX2 inline int* quadrants(const Point* first, const Point* last, int* out) noexcept {
  return by_vectors<kPoints, quadrants_of_vectors, Rest>(first, last, out);
}
// NOLINTEND(cppcoreguidelines-pro-bounds-pointer-arithmetic,readability-magic-numbers,cppcoreguidelines-avoid-magic-numbers)

}  // namespace avx2
}  // namespace batch
}  // namespace PLANE_BATCH_LEVEL
}  // namespace plane

#endif  // PLANE_GEOMETRY_ARCH_X86_AVX2_HPP_
