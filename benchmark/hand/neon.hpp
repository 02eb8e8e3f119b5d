// The NEON hand kernel, for AArch64.
// Included by benchmark/hand_kernels.hpp.
#ifndef PLANE_BENCHMARK_HAND_NEON_HPP_
#define PLANE_BENCHMARK_HAND_NEON_HPP_

#include <arm_neon.h>

namespace plane::hand {

// NOLINTBEGIN(cppcoreguidelines-pro-type-reinterpret-cast,cppcoreguidelines-pro-bounds-pointer-arithmetic,readability-magic-numbers,cppcoreguidelines-avoid-magic-numbers)

// Eight points at a time, as two vectors of four, each loaded apart into x
// and y by LD2. Twice a magnitude less 2 is at least 0xFF000000, unsigned,
// for 0 and NaN alone, so one unsigned maximum and one comparison test
// both coordinates, and one minimum and one comparison tell the origin.
// The quadrant is 1 + (x's sign ^ y's sign) + 2 * y's sign, added up by
// shift-right-and-accumulate.
inline uint32x4_t neon_codes(uint32x4x2_t xy) {
  const uint32x4_t x2 = vshlq_n_u32(xy.val[0], 1);
  const uint32x4_t y2 = vshlq_n_u32(xy.val[1], 1);
  const uint32x4_t x2m = vsubq_u32(x2, vdupq_n_u32(2));
  const uint32x4_t y2m = vsubq_u32(y2, vdupq_n_u32(2));
  const uint32x4_t off = vcgeq_u32(vmaxq_u32(x2m, y2m), vdupq_n_u32(0xFF000000U));
  const uint32x4_t origin = vceqq_u32(vminq_u32(x2m, y2m), vdupq_n_u32(0xFFFFFFFEU));
  uint32x4_t signs = vsraq_n_u32(vdupq_n_u32(1), veorq_u32(xy.val[0], xy.val[1]), 31);
  signs = vsraq_n_u32(vsraq_n_u32(signs, xy.val[1], 31), xy.val[1], 31);
  return vbslq_u32(off, vbicq_u32(vdupq_n_u32(5), origin), signs);
}

inline void neon(const Point* points, int* codes, std::size_t count) {
  std::size_t i = 0;
  for (; i + 8 <= count; i += 8) {
    const auto* in = reinterpret_cast<const unsigned int*>(&points[i].x);
    auto* out = reinterpret_cast<unsigned int*>(codes + i);
    const uint32x4_t first = neon_codes(vld2q_u32(in));
    const uint32x4_t second = neon_codes(vld2q_u32(in + 8));
    vst1q_u32(out, first);
    vst1q_u32(out + 4, second);
  }
  tail(points, codes, i, count);
}

// NOLINTEND(cppcoreguidelines-pro-type-reinterpret-cast,cppcoreguidelines-pro-bounds-pointer-arithmetic,readability-magic-numbers,cppcoreguidelines-avoid-magic-numbers)

}  // namespace plane::hand

#endif  // PLANE_BENCHMARK_HAND_NEON_HPP_
