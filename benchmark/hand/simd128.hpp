// The hand kernel in WebAssembly's SIMD128.
// Included by benchmark/hand_kernels.hpp.
#ifndef PLANE_BENCHMARK_HAND_SIMD128_HPP_
#define PLANE_BENCHMARK_HAND_SIMD128_HPP_

#include <wasm_simd128.h>

namespace plane::hand {

// NOLINTBEGIN(cppcoreguidelines-pro-type-reinterpret-cast,cppcoreguidelines-pro-bounds-pointer-arithmetic,readability-magic-numbers,cppcoreguidelines-avoid-magic-numbers)

// Eight points at a time, as two vectors of four, with the tests as on
// x86 (SIMD128 has a signed maximum) and the select one bit select.
inline v128_t simd128_codes(v128_t low, v128_t high) {
  const v128_t x = wasm_i32x4_shuffle(low, high, 0, 2, 4, 6);
  const v128_t y = wasm_i32x4_shuffle(low, high, 1, 3, 5, 7);
  const v128_t x2 = wasm_i32x4_add(x, x);
  const v128_t y2 = wasm_i32x4_add(y, y);
  const v128_t offset = wasm_i32x4_splat(0x7FFFFFFE);
  const v128_t off =
      wasm_i32x4_gt(wasm_i32x4_max(wasm_i32x4_add(x2, offset), wasm_i32x4_add(y2, offset)),
                    wasm_i32x4_splat(0x7EFFFFFE));
  const v128_t axis = wasm_v128_andnot(wasm_i32x4_splat(5),
                                       wasm_i32x4_eq(wasm_v128_or(x2, y2), wasm_i32x4_splat(0)));
  const v128_t signs =
      wasm_i32x4_add(wasm_v128_xor(wasm_v128_and(wasm_i32x4_shr(y, 31), wasm_i32x4_splat(3)),
                                   wasm_u32x4_shr(x, 31)),
                     wasm_i32x4_splat(1));
  return wasm_v128_bitselect(axis, signs, off);
}

inline void simd128(const Point* points, int* codes, std::size_t count) {
  std::size_t i = 0;
  for (; i + 8 <= count; i += 8) {
    const float* in = &points[i].x;
    const v128_t first = simd128_codes(wasm_v128_load(in), wasm_v128_load(in + 4));
    const v128_t second = simd128_codes(wasm_v128_load(in + 8), wasm_v128_load(in + 12));
    wasm_v128_store(codes + i, first);
    wasm_v128_store(codes + i + 4, second);
  }
  tail(points, codes, i, count);
}

// NOLINTEND(cppcoreguidelines-pro-type-reinterpret-cast,cppcoreguidelines-pro-bounds-pointer-arithmetic,readability-magic-numbers,cppcoreguidelines-avoid-magic-numbers)

}  // namespace plane::hand

#endif  // PLANE_BENCHMARK_HAND_SIMD128_HPP_
