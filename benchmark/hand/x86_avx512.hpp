// The AVX-512 hand kernel.
// Included by benchmark/hand_kernels.hpp.
#ifndef PLANE_BENCHMARK_HAND_X86_AVX512_HPP_
#define PLANE_BENCHMARK_HAND_X86_AVX512_HPP_

#include <immintrin.h>

namespace plane::hand {

// NOLINTBEGIN(cppcoreguidelines-pro-type-reinterpret-cast,cppcoreguidelines-pro-bounds-pointer-arithmetic,readability-magic-numbers,cppcoreguidelines-avoid-magic-numbers)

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

// NOLINTEND(cppcoreguidelines-pro-type-reinterpret-cast,cppcoreguidelines-pro-bounds-pointer-arithmetic,readability-magic-numbers,cppcoreguidelines-avoid-magic-numbers)

}  // namespace plane::hand

#endif  // PLANE_BENCHMARK_HAND_X86_AVX512_HPP_
