// The AVX2 hand kernel.
// Included by benchmark/hand_kernels.hpp.
#ifndef PLANE_BENCHMARK_HAND_X86_AVX2_HPP_
#define PLANE_BENCHMARK_HAND_X86_AVX2_HPP_

#include <immintrin.h>

namespace plane::hand {

// NOLINTBEGIN(cppcoreguidelines-pro-type-reinterpret-cast,cppcoreguidelines-pro-bounds-pointer-arithmetic,readability-magic-numbers,cppcoreguidelines-avoid-magic-numbers)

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

// NOLINTEND(cppcoreguidelines-pro-type-reinterpret-cast,cppcoreguidelines-pro-bounds-pointer-arithmetic,readability-magic-numbers,cppcoreguidelines-avoid-magic-numbers)

}  // namespace plane::hand

#endif  // PLANE_BENCHMARK_HAND_X86_AVX2_HPP_
