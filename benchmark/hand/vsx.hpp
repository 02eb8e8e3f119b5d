// The VSX hand kernel, for little-endian POWER8 and later.
// Included by benchmark/hand_kernels.hpp.
#ifndef PLANE_BENCHMARK_HAND_VSX_HPP_
#define PLANE_BENCHMARK_HAND_VSX_HPP_

#include <altivec.h>
// GCC's altivec.h makes these names macros, and lets C++ take them back.
#undef vector
#undef pixel
#undef bool

#include "benchmark/hand/vector_pairs.hpp"

namespace plane::hand {

// NOLINTBEGIN(cppcoreguidelines-pro-type-reinterpret-cast,cppcoreguidelines-pro-bounds-pointer-arithmetic,readability-magic-numbers,cppcoreguidelines-avoid-magic-numbers)

// Sixteen points at a time, as four vectors of four, each pair of loads
// taken apart by two byte permutes, with the tests as on x86 and the select
// one VSX select. POWER9's rotate-and-mask instructions build 1 + (x's sign
// ^ y's sign) + 2 * y's sign in three operations.
inline __vector unsigned int vsx_codes(__vector unsigned int low, __vector unsigned int high) {
  const Coordinates split = coordinates_of(low, high);
  const __vector unsigned int x = split.x;
  const __vector unsigned int y = split.y;
  const __vector unsigned int x2 = vec_add(x, x);
  const __vector unsigned int y2 = vec_add(y, y);
  const __vector signed int offset = vec_splats(0x7FFFFFFE);
  const __vector signed int greater =
      vec_max(vec_add(reinterpret_cast<__vector signed int>(x2), offset),
              vec_add(reinterpret_cast<__vector signed int>(y2), offset));
  const __vector __bool int off = vec_cmpgt(greater, vec_splats(0x7EFFFFFE));
  const __vector __bool int origin = vec_cmpeq(vec_or(x2, y2), vec_splats(0U));
#if defined(_ARCH_PWR9)
  // Rotate left by 1 and keep bit 31 (big-endian numbering: the last); then
  // rotate y left by 2 and insert its bit 30, the value 2.
  const __vector unsigned int sign_of_product =
      vec_rlnm(vec_xor(x, y), vec_splats(1U), vec_splats((31U << 8U) | 31U));
  const __vector unsigned int signs = vec_add(
      vec_rlmi(y, sign_of_product, vec_splats((30U << 16U) | (30U << 8U) | 2U)), vec_splats(1U));
#else
  const __vector unsigned int signs =
      vec_add(vec_xor(vec_and(reinterpret_cast<__vector unsigned int>(vec_sra(
                                  reinterpret_cast<__vector signed int>(y), vec_splats(31U))),
                              vec_splats(3U)),
                      vec_sr(x, vec_splats(31U))),
              vec_splats(1U));
#endif
  return vec_sel(signs, vec_andc(vec_splats(5U), reinterpret_cast<__vector unsigned int>(origin)),
                 off);
}

inline void vsx(const Point* points, int* codes, std::size_t count) {
  std::size_t i = 0;
  for (; i + 16 <= count; i += 16) {
    const auto* in = reinterpret_cast<const unsigned int*>(&points[i].x);
    auto* out = reinterpret_cast<unsigned int*>(codes + i);
    const __vector unsigned int first = vsx_codes(vec_xl(0, in), vec_xl(16, in));
    const __vector unsigned int second = vsx_codes(vec_xl(32, in), vec_xl(48, in));
    const __vector unsigned int third = vsx_codes(vec_xl(64, in), vec_xl(80, in));
    const __vector unsigned int fourth = vsx_codes(vec_xl(96, in), vec_xl(112, in));
    vec_xst(first, 0, out);
    vec_xst(second, 16, out);
    vec_xst(third, 32, out);
    vec_xst(fourth, 48, out);
  }
  tail(points, codes, i, count);
}

// NOLINTEND(cppcoreguidelines-pro-type-reinterpret-cast,cppcoreguidelines-pro-bounds-pointer-arithmetic,readability-magic-numbers,cppcoreguidelines-avoid-magic-numbers)

}  // namespace plane::hand

#endif  // PLANE_BENCHMARK_HAND_VSX_HPP_
