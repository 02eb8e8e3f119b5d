// The batch classification with AArch64's NEON, four points a vector.
// Included by geometry/point.hpp.
#ifndef PLANE_GEOMETRY_ARCH_NEON_HPP_
#define PLANE_GEOMETRY_ARCH_NEON_HPP_

#include <arm_neon.h>

// SVE's flags let the compiler use SVE in the loops below.
#if defined(__ARM_FEATURE_SVE)
#define PLANE_BATCH_LEVEL neon_sve  // NOLINT(cppcoreguidelines-macro-usage)
#else
#define PLANE_BATCH_LEVEL neon  // NOLINT(cppcoreguidelines-macro-usage)
#endif

#include "scalar.hpp"

// C++14 has no nested namespace definitions.
namespace plane {  // NOLINT(modernize-concat-nested-namespaces)
inline namespace PLANE_BATCH_LEVEL {
namespace batch {  // NOLINT(modernize-concat-nested-namespaces)
namespace neon {

// NOLINTBEGIN(cppcoreguidelines-pro-bounds-pointer-arithmetic,readability-magic-numbers,cppcoreguidelines-avoid-magic-numbers)
using Bits = unsigned int __attribute__((vector_size(16)));
using Ints = int __attribute__((vector_size(16)));
constexpr detail::Offset kPoints = 4;

// The codes of four points from their coordinates' bits, as
// quadrant_of_bits gives them. Less 2, a magnitude is at least 0xFF000000
// for 0 and NaN alone, unsigned: the greater of the two tells whether the
// point is off the quadrants, the smaller whether it is the origin. The
// quadrant is 1 + ((y's sign mask & 3) ^ x's sign). One bit select puts 5
// off the quadrants, and the origin is cleared after it: of a select of
// constants GCC and Clang would each make a longer form.
inline Ints quadrants_of_bits(Bits x, Bits y) noexcept {
  const Bits x_less = x + x - 2U;
  const Bits y_less = y + y - 2U;
  const Bits in_no_quadrant =
      __builtin_bit_cast(Bits, (x_less > y_less ? x_less : y_less) >= 0xFF000000U);
  const Bits origin = __builtin_bit_cast(Bits, (x_less < y_less ? x_less : y_less) == 0xFFFFFFFEU);
  const Bits from_the_signs = __builtin_bit_cast(Bits, ((__builtin_bit_cast(Ints, y) >> 31) & 3) ^
                                                           __builtin_bit_cast(Ints, x >> 31U)) +
                              1U;
  const Bits selected =
      __builtin_bit_cast(Bits, vbslq_u32(in_no_quadrant, vdupq_n_u32(5U), from_the_signs));
  return __builtin_bit_cast(Ints, selected & ~origin);
}

// Classifies four points, read as x, y pairs from points: LD2 takes the
// pairs apart as it loads them.
inline void quadrants_of_vectors(const Point* points, int* codes) noexcept {
  const float32x4x2_t pairs = vld2q_f32(&points->x);
  const Ints code = quadrants_of_bits(__builtin_bit_cast(Bits, pairs.val[0]),
                                      __builtin_bit_cast(Bits, pairs.val[1]));
  __builtin_memcpy(codes, &code, sizeof code);
}

// Writes the codes of [first, last) from out on; returns their end.
inline int* quadrants(const Point* first, const Point* last, int* out) noexcept {
  return by_vectors<kPoints, quadrants_of_vectors>(first, last, out);
}
// NOLINTEND(cppcoreguidelines-pro-bounds-pointer-arithmetic,readability-magic-numbers,cppcoreguidelines-avoid-magic-numbers)

// The name of the path, as quadrants_path gives it; the cap it takes.
inline const char* path() noexcept { return "neon"; }
inline bool cap(const char* widest) noexcept { return takes_cap(widest, path()); }

}  // namespace neon
}  // namespace batch
}  // namespace PLANE_BATCH_LEVEL
}  // namespace plane

#endif  // PLANE_GEOMETRY_ARCH_NEON_HPP_
