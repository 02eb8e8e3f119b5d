// The batch classification with WebAssembly's SIMD128, four points a vector.
// Included by geometry/point.hpp.
#ifndef PLANE_GEOMETRY_ARCH_SIMD128_HPP_
#define PLANE_GEOMETRY_ARCH_SIMD128_HPP_

#define PLANE_BATCH_LEVEL simd128  // NOLINT(cppcoreguidelines-macro-usage)

#include "scalar.hpp"

// C++14 has no nested namespace definitions.
namespace plane {  // NOLINT(modernize-concat-nested-namespaces)
inline namespace PLANE_BATCH_LEVEL {
namespace batch {  // NOLINT(modernize-concat-nested-namespaces)
namespace simd128 {

// NOLINTBEGIN(cppcoreguidelines-pro-bounds-pointer-arithmetic,readability-magic-numbers,cppcoreguidelines-avoid-magic-numbers)
using Bits = unsigned int __attribute__((vector_size(16)));
using Ints = int __attribute__((vector_size(16)));
using Floats = float __attribute__((vector_size(16)));
constexpr detail::Offset kPoints = 4;

// The codes of four points from their coordinates' bits, as
// quadrant_of_bits gives them, each test a mask that is -1 where it holds:
// SSE4.1's tests, as SIMD128 has a signed maximum, and one bit select.
inline Ints quadrants_of_bits(Bits x, Bits y) noexcept {
  const LaneTests<Bits, Ints> t(x, y);
  const Ints in_no_quadrant =
      (t.x_offset > t.y_offset ? t.x_offset : t.y_offset) > detail::Offsets::kLastInQuadrant;
  const Ints origin = __builtin_bit_cast(Ints, (t.x_magnitude | t.y_magnitude) == 0U);
  return in_no_quadrant ? ~origin & 5 : t.signs + 1;
}

// Classifies four points, read as x, y pairs from points.
inline void quadrants_of_vectors(const Point* points, int* codes) noexcept {
  const FourPoints<Floats, Bits> four(points);
  const Ints code =
      quadrants_of_bits(__builtin_bit_cast(Bits, four.x), __builtin_bit_cast(Bits, four.y));
  __builtin_memcpy(codes, &code, sizeof code);
}

// Writes the codes of [first, last) from out on; returns their end.
inline int* quadrants(const Point* first, const Point* last, int* out) noexcept {
  return by_vectors<kPoints, quadrants_of_vectors>(first, last, out);
}
// NOLINTEND(cppcoreguidelines-pro-bounds-pointer-arithmetic,readability-magic-numbers,cppcoreguidelines-avoid-magic-numbers)

// The name of the path, as quadrants_path gives it; the cap it takes.
inline const char* path() noexcept { return "simd128"; }
inline bool cap(const char* widest) noexcept { return takes_cap(widest, path()); }

}  // namespace simd128
}  // namespace batch
}  // namespace PLANE_BATCH_LEVEL
}  // namespace plane

#endif  // PLANE_GEOMETRY_ARCH_SIMD128_HPP_
