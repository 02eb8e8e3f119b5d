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

#include "geometry/point.hpp"

#if defined(__x86_64__) || defined(__i386__)
#include <immintrin.h>
#define PLANE_HAND_X86 1  // NOLINT(cppcoreguidelines-macro-usage)
#elif defined(__aarch64__)
#include <arm_neon.h>
#define PLANE_HAND_NEON 1  // NOLINT(cppcoreguidelines-macro-usage)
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

// NOLINTEND(cppcoreguidelines-pro-type-reinterpret-cast,cppcoreguidelines-pro-bounds-pointer-arithmetic,readability-magic-numbers,cppcoreguidelines-avoid-magic-numbers)

}  // namespace plane::hand

#endif  // PLANE_GEOMETRY_POINT_HAND_KERNELS_HPP_
