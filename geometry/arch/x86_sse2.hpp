// The batch classification with SSE2, four points a vector (SSE4.1's signed
// maximum where the unit is compiled for it). Included by x86.hpp, which
// names the target (PLANE_TARGET_SSE2).
#ifndef PLANE_GEOMETRY_ARCH_X86_SSE2_HPP_
#define PLANE_GEOMETRY_ARCH_X86_SSE2_HPP_

#include "scalar.hpp"

// C++14 has no nested namespace definitions.
namespace plane {  // NOLINT(modernize-concat-nested-namespaces)
inline namespace PLANE_BATCH_LEVEL {
namespace batch {  // NOLINT(modernize-concat-nested-namespaces)
namespace sse2 {

// NOLINTBEGIN(cppcoreguidelines-pro-bounds-pointer-arithmetic,readability-magic-numbers,cppcoreguidelines-avoid-magic-numbers)
using Bits = unsigned int __attribute__((vector_size(16)));
using Ints = int __attribute__((vector_size(16)));
using Bytes = unsigned char __attribute__((vector_size(16)));
using Floats = float __attribute__((vector_size(16)));
constexpr detail::Offset kPoints = 4;

// The codes of four points from their coordinates' bits, as
// quadrant_of_bits gives them, each test a mask that is -1 where it holds.
PLANE_TARGET_SSE2 inline Ints quadrants_of_bits(Bits x, Bits y) noexcept {
  const LaneTests<Bits, Ints> t(x, y);
#if defined(__SSE4_1__)
  const Ints in_no_quadrant =
      (t.x_offset > t.y_offset ? t.x_offset : t.y_offset) > detail::Offsets::kLastInQuadrant;
#else
  const Ints in_no_quadrant = (t.x_offset > detail::Offsets::kLastInQuadrant) |
                              (t.y_offset > detail::Offsets::kLastInQuadrant);
#endif
  // The least byte of signs + 1 and 5 in a quadrant, of -1 and 0 or 5 off
  // them.
  const Bytes within =
      __builtin_bit_cast(Bytes, t.signs + 1) | __builtin_bit_cast(Bytes, in_no_quadrant);
  const Bytes off = __builtin_bit_cast(Bytes, ~((t.x_magnitude | t.y_magnitude) == 0U) & 5);
  return __builtin_bit_cast(Ints, within < off ? within : off);
}

// Classifies four points, read as x, y pairs from points.
PLANE_TARGET_SSE2 inline void quadrants_of_vectors(const Point* points, int* codes) noexcept {
  const FourPoints<Floats, Bits> four(points);
  const Ints code =
      quadrants_of_bits(__builtin_bit_cast(Bits, four.x), __builtin_bit_cast(Bits, four.y));
  __builtin_memcpy(codes, &code, sizeof code);
}

// Writes the codes of [first, last) from out on; returns their end.
PLANE_TARGET_SSE2 inline int* quadrants(const Point* first, const Point* last, int* out) noexcept {
  return by_vectors<kPoints, quadrants_of_vectors>(first, last, out);
}
// NOLINTEND(cppcoreguidelines-pro-bounds-pointer-arithmetic,readability-magic-numbers,cppcoreguidelines-avoid-magic-numbers)

}  // namespace sse2
}  // namespace batch
}  // namespace PLANE_BATCH_LEVEL
}  // namespace plane

#endif  // PLANE_GEOMETRY_ARCH_X86_SSE2_HPP_
