// The SSE2 hand kernel.
// Included by benchmark/hand_kernels.hpp.
#ifndef PLANE_BENCHMARK_HAND_X86_SSE2_HPP_
#define PLANE_BENCHMARK_HAND_X86_SSE2_HPP_

#include <immintrin.h>

namespace plane::hand {

// NOLINTBEGIN(cppcoreguidelines-pro-type-reinterpret-cast,cppcoreguidelines-pro-bounds-pointer-arithmetic,readability-magic-numbers,cppcoreguidelines-avoid-magic-numbers)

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

// NOLINTEND(cppcoreguidelines-pro-type-reinterpret-cast,cppcoreguidelines-pro-bounds-pointer-arithmetic,readability-magic-numbers,cppcoreguidelines-avoid-magic-numbers)

}  // namespace plane::hand

#endif  // PLANE_BENCHMARK_HAND_X86_SSE2_HPP_
