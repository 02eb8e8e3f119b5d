// Kernels written by hand with each instruction set's intrinsics, which
// classify a batch of points as plane::quadrants does: what the instruction
// set allows, beside which the benchmark and point_mca.py weigh the
// compilers' code. Each reads the coordinates' bits with integer
// operations only; the points after the last whole vector are left to
// quadrant. Each gives the table's codes; the benchmark checks them against
// quadrant's before it times one, and fails when they differ.
#ifndef PLANE_GEOMETRY_POINT_HAND_KERNELS_HPP_
#define PLANE_GEOMETRY_POINT_HAND_KERNELS_HPP_

#include <cstddef>
#include <cstring>

#include "geometry/point.hpp"

#if defined(__x86_64__) || defined(__i386__)
#include <immintrin.h>
#define PLANE_HAND_X86 1  // NOLINT(cppcoreguidelines-macro-usage)
#elif defined(__aarch64__)
#include <arm_neon.h>
#define PLANE_HAND_NEON 1  // NOLINT(cppcoreguidelines-macro-usage)
#elif defined(__VSX__) && defined(_ARCH_PWR8) && defined(__LITTLE_ENDIAN__)
#include <altivec.h>
// GCC's altivec.h makes these names macros, and lets C++ take them back.
#undef vector
#undef pixel
#undef bool
#define PLANE_HAND_VSX 1  // NOLINT(cppcoreguidelines-macro-usage)
#elif defined(__s390x__) && defined(__VEC__)
#include <vecintrin.h>
#define PLANE_HAND_ZVECTOR 1  // NOLINT(cppcoreguidelines-macro-usage)
#elif defined(__riscv_v_intrinsic) && __riscv_v_intrinsic >= 12000
#include <riscv_vector.h>
#define PLANE_HAND_RVV 1  // NOLINT(cppcoreguidelines-macro-usage)
#elif defined(__wasm_simd128__)
#include <wasm_simd128.h>
#define PLANE_HAND_SIMD128 1  // NOLINT(cppcoreguidelines-macro-usage)
#endif

namespace plane::hand {

// NOLINTBEGIN(cppcoreguidelines-pro-type-reinterpret-cast,cppcoreguidelines-pro-bounds-pointer-arithmetic,readability-magic-numbers,cppcoreguidelines-avoid-magic-numbers)

// Out of line, so that the kernel's own loop is the only one in it.
__attribute__((noinline)) inline void tail(const Point* points, int* codes, std::size_t from,
                                           std::size_t count) {
  for (std::size_t i = from; i < count; ++i) {
    codes[i] = points[i].quadrant();
  }
}

#if defined(PLANE_HAND_X86)
// Twice a coordinate's magnitude (its bits shifted left by one, by an add)
// plus 0x7FFFFFFE is above 0x7EFFFFFE, as a signed int, for 0 and NaN
// alone. The quadrant is 1 + ((y's sign mask & 3) ^ x's sign bit); off the
// quadrants the code is 5, or 0 where both magnitudes are 0.

// Four points at a time; the code is selected with an unsigned byte
// minimum: (code | -1) against 0 or 5 where a coordinate is 0 or NaN,
// code against 5 elsewhere.
__attribute__((target("sse2"))) inline void sse2(const Point* points, int* codes,
                                                 std::size_t count) {
  const __m128i offset = _mm_set1_epi32(0x7FFFFFFE);
  const __m128i last = _mm_set1_epi32(0x7EFFFFFE);
  const __m128i one = _mm_set1_epi32(1);
  const __m128i three = _mm_set1_epi32(3);
  const __m128i five = _mm_set1_epi32(5);
  std::size_t i = 0;
  for (; i + 4 <= count; i += 4) {
    const __m128 low = _mm_loadu_ps(&points[i].x);
    const __m128 high = _mm_loadu_ps(&points[i + 2].x);
    const __m128i x = _mm_castps_si128(_mm_shuffle_ps(low, high, _MM_SHUFFLE(2, 0, 2, 0)));
    const __m128i y = _mm_castps_si128(_mm_shuffle_ps(low, high, _MM_SHUFFLE(3, 1, 3, 1)));
    const __m128i x2 = _mm_add_epi32(x, x);
    const __m128i y2 = _mm_add_epi32(y, y);
    const __m128i off = _mm_or_si128(_mm_cmpgt_epi32(_mm_add_epi32(x2, offset), last),
                                     _mm_cmpgt_epi32(_mm_add_epi32(y2, offset), last));
    const __m128i signs = _mm_add_epi32(
        _mm_xor_si128(_mm_and_si128(_mm_srai_epi32(y, 31), three), _mm_srli_epi32(x, 31)), one);
    const __m128i axis =
        _mm_andnot_si128(_mm_cmpeq_epi32(_mm_or_si128(x2, y2), _mm_setzero_si128()), five);
    _mm_storeu_si128(reinterpret_cast<__m128i*>(codes + i),
                     _mm_min_epu8(_mm_or_si128(signs, off), axis));
  }
  tail(points, codes, i, count);
}

// Eight points at a time: x and y apart within each 128-bit lane, which
// leaves the points in the order 0 1 4 5 2 3 6 7, put right once, on the
// codes; one signed maximum tests both coordinates.
__attribute__((target("avx2"))) inline void avx2(const Point* points, int* codes,
                                                 std::size_t count) {
  const __m256i offset = _mm256_set1_epi32(0x7FFFFFFE);
  const __m256i last = _mm256_set1_epi32(0x7EFFFFFE);
  const __m256i one = _mm256_set1_epi32(1);
  const __m256i three = _mm256_set1_epi32(3);
  const __m256i five = _mm256_set1_epi32(5);
  std::size_t i = 0;
  for (; i + 8 <= count; i += 8) {
    const __m256 low = _mm256_loadu_ps(&points[i].x);
    const __m256 high = _mm256_loadu_ps(&points[i + 4].x);
    const __m256i x = _mm256_castps_si256(_mm256_shuffle_ps(low, high, _MM_SHUFFLE(2, 0, 2, 0)));
    const __m256i y = _mm256_castps_si256(_mm256_shuffle_ps(low, high, _MM_SHUFFLE(3, 1, 3, 1)));
    const __m256i x2 = _mm256_add_epi32(x, x);
    const __m256i y2 = _mm256_add_epi32(y, y);
    const __m256i off = _mm256_cmpgt_epi32(
        _mm256_max_epi32(_mm256_add_epi32(x2, offset), _mm256_add_epi32(y2, offset)), last);
    const __m256i signs =
        _mm256_add_epi32(_mm256_xor_si256(_mm256_and_si256(_mm256_srai_epi32(y, 31), three),
                                          _mm256_srli_epi32(x, 31)),
                         one);
    const __m256i axis = _mm256_andnot_si256(
        _mm256_cmpeq_epi32(_mm256_or_si256(x2, y2), _mm256_setzero_si256()), five);
    const __m256i code = _mm256_min_epu8(_mm256_or_si256(signs, off), axis);
    _mm256_storeu_si256(reinterpret_cast<__m256i*>(codes + i),
                        _mm256_permute4x64_epi64(code, _MM_SHUFFLE(3, 1, 2, 0)));
  }
  tail(points, codes, i, count);
}

// GCC 12's AVX-512 intrinsics give their unused merge source an undefined
// value, which its flow analysis takes for an uninitialized one.
#if defined(__GNUC__) && !defined(__clang__)
#pragma GCC diagnostic push
#pragma GCC diagnostic ignored "-Wmaybe-uninitialized"
#endif
// Sixteen points at a time: x and y apart across the whole vector with one
// two-source permutation each, so the codes come out in order; the tests
// are mask registers, the sign code one ternary logic operation, and the
// select a masked add.
__attribute__((target("avx512f"))) inline void avx512(const Point* points, int* codes,
                                                      std::size_t count) {
  const __m512i offset = _mm512_set1_epi32(0x7FFFFFFE);
  const __m512i last = _mm512_set1_epi32(0x7EFFFFFE);
  const __m512i one = _mm512_set1_epi32(1);
  const __m512i three = _mm512_set1_epi32(3);
  const __m512i five = _mm512_set1_epi32(5);
  const __m512i evens =
      _mm512_setr_epi32(0, 2, 4, 6, 8, 10, 12, 14, 16, 18, 20, 22, 24, 26, 28, 30);
  const __m512i odds = _mm512_setr_epi32(1, 3, 5, 7, 9, 11, 13, 15, 17, 19, 21, 23, 25, 27, 29, 31);
  std::size_t i = 0;
  for (; i + 16 <= count; i += 16) {
    const __m512i low = _mm512_loadu_si512(&points[i].x);
    const __m512i high = _mm512_loadu_si512(&points[i + 8].x);
    const __m512i x = _mm512_permutex2var_epi32(low, evens, high);
    const __m512i y = _mm512_permutex2var_epi32(low, odds, high);
    const __m512i x2 = _mm512_add_epi32(x, x);
    const __m512i y2 = _mm512_add_epi32(y, y);
    const __mmask16 in_quadrant = _mm512_cmple_epi32_mask(
        _mm512_max_epi32(_mm512_add_epi32(x2, offset), _mm512_add_epi32(y2, offset)), last);
    const __m512i magnitudes = _mm512_or_si512(x2, y2);
    const __m512i axis =
        _mm512_maskz_mov_epi32(_mm512_test_epi32_mask(magnitudes, magnitudes), five);
    // (a & b) ^ c is 0x6A in ternary logic's truth table.
    const __m512i signs =
        _mm512_ternarylogic_epi32(_mm512_srai_epi32(y, 31), three, _mm512_srli_epi32(x, 31), 0x6A);
    _mm512_storeu_si512(codes + i, _mm512_mask_add_epi32(axis, in_quadrant, signs, one));
  }
  tail(points, codes, i, count);
}
#if defined(__GNUC__) && !defined(__clang__)
#pragma GCC diagnostic pop
#endif
#endif

#if defined(PLANE_HAND_NEON)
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
#endif

#if defined(PLANE_HAND_VSX) || defined(PLANE_HAND_ZVECTOR)
struct Coordinates {
  __vector unsigned int x;
  __vector unsigned int y;
};

// The x and y of four points from two vectors of their x, y pairs: two
// byte permutes, whose bytes VSX and the z vector language number alike.
inline Coordinates coordinates_of(__vector unsigned int low, __vector unsigned int high) {
  const __vector unsigned char evens = {0, 1, 2, 3, 8, 9, 10, 11, 16, 17, 18, 19, 24, 25, 26, 27};
  const __vector unsigned char odds = {4, 5, 6, 7, 12, 13, 14, 15, 20, 21, 22, 23, 28, 29, 30, 31};
  return {vec_perm(low, high, evens), vec_perm(low, high, odds)};
}
#endif

#if defined(PLANE_HAND_VSX)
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
#endif

#if defined(PLANE_HAND_ZVECTOR)
// Eight points at a time, as two vectors of four, in the vector language
// of z/Architecture (-mzvector). One range compare tells whether a
// coordinate's bits are those of a number that is neither zero nor NaN,
// another whether x | y is either zero; the quadrant is 1 + ((y's sign mask
// & 3) ^ x's sign).
inline __vector unsigned int zvector_codes(__vector unsigned int low, __vector unsigned int high) {
  const Coordinates split = coordinates_of(low, high);
  const __vector unsigned int x = split.x;
  const __vector unsigned int y = split.y;
  const __vector unsigned int numbers = {1U, 0x7F800000U, 0x80000001U, 0xFF800000U};
  const __vector unsigned int zeros = {0U, 0U, 0x80000000U, 0x80000000U};
  const __vector unsigned int within = {0xA0000000U, 0xC0000000U, 0xA0000000U, 0xC0000000U};
  const __vector __bool int in_quadrant =
      vec_cmprg(x, numbers, within) & vec_cmprg(y, numbers, within);
  const __vector __bool int origin = vec_cmprg(x | y, zeros, within);
  const __vector unsigned int signs =
      ((reinterpret_cast<__vector unsigned int>(reinterpret_cast<__vector signed int>(y) >> 31) &
        3U) ^
       (x >> 31)) +
      1U;
  return vec_sel(vec_andc(vec_splats(5U), reinterpret_cast<__vector unsigned int>(origin)), signs,
                 in_quadrant);
}

inline void zvector(const Point* points, int* codes, std::size_t count) {
  std::size_t i = 0;
  for (; i + 8 <= count; i += 8) {
    const auto* in = reinterpret_cast<const unsigned int*>(&points[i].x);
    const __vector unsigned int first = zvector_codes(vec_xl(0, in), vec_xl(16, in));
    const __vector unsigned int second = zvector_codes(vec_xl(32, in), vec_xl(48, in));
    // GCC 12 takes the pointer that vec_xst stores through for unused.
    std::memcpy(codes + i, &first, sizeof first);
    std::memcpy(codes + i + 4, &second, sizeof second);
  }
  tail(points, codes, i, count);
}
#endif

#if defined(PLANE_HAND_RVV)
// As many points at a time as four vector registers hold, their pairs taken
// apart by a segment load; less 2, twice a coordinate's bits are at least
// 0xFF000000 for 0 and NaN alone; the tests are mask registers and the
// select a masked add.
inline void rvv(const Point* points, int* codes, std::size_t count) {
  const auto* in = reinterpret_cast<const unsigned int*>(&points->x);
  auto* out = reinterpret_cast<unsigned int*>(codes);
  for (std::size_t vl = 0; count > 0; count -= vl, in += 2 * vl, out += vl) {
    vl = __riscv_vsetvl_e32m4(count);
    const vuint32m4x2_t pairs = __riscv_vlseg2e32_v_u32m4x2(in, vl);
    const vuint32m4_t x = __riscv_vget_v_u32m4x2_u32m4(pairs, 0);
    const vuint32m4_t y = __riscv_vget_v_u32m4x2_u32m4(pairs, 1);
    const vuint32m4_t x_less = __riscv_vsub_vx_u32m4(__riscv_vsll_vx_u32m4(x, 1, vl), 2, vl);
    const vuint32m4_t y_less = __riscv_vsub_vx_u32m4(__riscv_vsll_vx_u32m4(y, 1, vl), 2, vl);
    const vbool8_t in_quadrant =
        __riscv_vmsltu_vx_u32m4_b8(__riscv_vmaxu_vv_u32m4(x_less, y_less, vl), 0xFF000000U, vl);
    const vbool8_t origin =
        __riscv_vmseq_vx_u32m4_b8(__riscv_vminu_vv_u32m4(x_less, y_less, vl), 0xFFFFFFFEU, vl);
    const vuint32m4_t signs =
        __riscv_vadd_vv_u32m4(__riscv_vsrl_vx_u32m4(__riscv_vxor_vv_u32m4(x, y, vl), 31, vl),
                              __riscv_vsll_vx_u32m4(__riscv_vsrl_vx_u32m4(y, 31, vl), 1, vl), vl);
    const vuint32m4_t axis = __riscv_vmerge_vxm_u32m4(__riscv_vmv_v_x_u32m4(5, vl), 0, origin, vl);
    __riscv_vse32_v_u32m4(out, __riscv_vadd_vx_u32m4_mu(in_quadrant, axis, signs, 1, vl), vl);
  }
}
#endif

#if defined(PLANE_HAND_SIMD128)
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
#endif

// The kernel of the widest instruction set the target is compiled for, and
// its name, which the codes test checks and point_mca.py weighs. Where there
// is none, the name is nullptr and the kernel writes nothing.
inline void no_kernel(const Point* /*points*/, int* /*codes*/, std::size_t /*count*/) {}

struct Kernel {
  const char* name;
  void (*classify)(const Point* points, int* codes, std::size_t count);
};
#if defined(PLANE_HAND_X86) && defined(__AVX512F__)
inline constexpr Kernel kTargetKernel{"the AVX-512 kernel", avx512};
#elif defined(PLANE_HAND_X86) && defined(__AVX2__)
inline constexpr Kernel kTargetKernel{"the AVX2 kernel", avx2};
#elif defined(PLANE_HAND_X86) && defined(__SSE2__)
inline constexpr Kernel kTargetKernel{"the SSE2 kernel", sse2};
#elif defined(PLANE_HAND_NEON)
inline constexpr Kernel kTargetKernel{"the NEON kernel", neon};
#elif defined(PLANE_HAND_VSX)
inline constexpr Kernel kTargetKernel{"the VSX kernel", vsx};
#elif defined(PLANE_HAND_ZVECTOR)
inline constexpr Kernel kTargetKernel{"the z/Architecture vector kernel", zvector};
#elif defined(PLANE_HAND_RVV)
inline constexpr Kernel kTargetKernel{"the RVV kernel", rvv};
#elif defined(PLANE_HAND_SIMD128)
inline constexpr Kernel kTargetKernel{"the SIMD128 kernel", simd128};
#else
inline constexpr Kernel kTargetKernel{nullptr, no_kernel};
#endif

// NOLINTEND(cppcoreguidelines-pro-type-reinterpret-cast,cppcoreguidelines-pro-bounds-pointer-arithmetic,readability-magic-numbers,cppcoreguidelines-avoid-magic-numbers)

}  // namespace plane::hand

#endif  // PLANE_GEOMETRY_POINT_HAND_KERNELS_HPP_
