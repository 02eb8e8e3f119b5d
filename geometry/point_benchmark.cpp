// Classifying a batch of points with plane::quadrants and with a loop over
// Point::quadrant, beside the least a batch loop costs (reading every point
// and writing an int for it), beside the position table's rows tested one
// after the other, and beside kernels written by hand with the SSE2, AVX2
// and AVX-512 instructions, which show how far the compiler's code is from
// what the instruction set allows.
#include <benchmark/benchmark.h>

#include <algorithm>
#include <bit>
#include <cstddef>
#include <cstdint>
#include <iterator>
#include <map>
#include <random>
#include <vector>

#include "geometry/point.hpp"

#if defined(__x86_64__) || defined(__i386__)
#include <immintrin.h>
#define PLANE_X86_KERNELS 1  // NOLINT(cppcoreguidelines-macro-usage)
#endif

namespace plane {
namespace {

// Batch sizes in points; a point is 8 bytes in and its code 4 bytes out.
constexpr std::int64_t kInFirstLevelCache = 2'048;   // 24 KiB, within a 32 KiB L1d
constexpr std::int64_t kInLastLevelCache = 262'144;  // 3 MiB: past L2, within an 8 MiB L3
constexpr std::int64_t kPastTheCaches = 16'777'216;  // 128 MiB of points, 64 MiB of codes

// Random coordinates in [-1000, 1000), with one x in eight and one y in eight
// set to 0, the same for every size that is asked for.
const std::vector<Point>& sample_points(std::int64_t count) {
  static std::map<std::int64_t, std::vector<Point>> made;
  std::vector<Point>& points = made[count];
  if (points.empty()) {
    std::minstd_rand random{20261231};
    std::uniform_real_distribution<float> coordinate{-1000.0F, 1000.0F};
    points.resize(static_cast<std::size_t>(count));
    for (Point& p : points) {
      p.x = random() % 8 == 0 ? 0.0F : coordinate(random);
      p.y = random() % 8 == 0 ? 0.0F : coordinate(random);
    }
  }
  return points;
}

// The floor: both coordinates read and one int written per point, combined
// so that nothing can be dropped, but nothing classified.
int read_both(const Point& p) { return std::bit_cast<int>(p.x) ^ std::bit_cast<int>(p.y); }

// The position table's rows tested one after the other.
int early_returns(const Point& p) {
  if (p.x > 0.0F && p.y > 0.0F) {
    return 1;
  }
  if (p.x > 0.0F && p.y < 0.0F) {
    return 4;
  }
  if (p.x < 0.0F && p.y > 0.0F) {
    return 2;
  }
  if (p.x < 0.0F && p.y < 0.0F) {
    return 3;
  }
  if (p.x == 0.0F && p.y == 0.0F) {
    return 0;
  }
  return 5;
}

// Reports the points classified, and the bytes read and written for them.
void count_points(benchmark::State& state, std::size_t batch_size) {
  const auto batch = static_cast<std::int64_t>(batch_size);
  state.SetItemsProcessed(state.iterations() * batch);
  state.SetBytesProcessed(state.iterations() * batch *
                          static_cast<std::int64_t>(sizeof(Point) + sizeof(int)));
}

#if defined(PLANE_X86_KERNELS)
// Four points at a time: their x and y apart, compared with 0, and the code
// made from the comparisons' masks with no branch. The last points, fewer
// than four, are left to quadrant.
// NOLINTBEGIN(cppcoreguidelines-pro-type-reinterpret-cast,cppcoreguidelines-pro-bounds-pointer-arithmetic)
__attribute__((target("sse2"))) void sse2_kernel(const Point* points, int* codes,
                                                 std::size_t count) {
  const __m128 zero = _mm_setzero_ps();
  const __m128i one = _mm_set1_epi32(1);
  const __m128i five = _mm_set1_epi32(5);
  std::size_t i = 0;
  for (; i + 4 <= count; i += 4) {
    const __m128 low = _mm_loadu_ps(&points[i].x);
    const __m128 high = _mm_loadu_ps(&points[i + 2].x);
    const __m128 x = _mm_shuffle_ps(low, high, _MM_SHUFFLE(2, 0, 2, 0));
    const __m128 y = _mm_shuffle_ps(low, high, _MM_SHUFFLE(3, 1, 3, 1));
    const __m128i x_negative = _mm_castps_si128(_mm_cmplt_ps(x, zero));
    const __m128i y_negative = _mm_castps_si128(_mm_cmplt_ps(y, zero));
    // Ordered and not 0: above or below it.
    const __m128 x_signed = _mm_or_ps(_mm_cmpgt_ps(x, zero), _mm_castsi128_ps(x_negative));
    const __m128 y_signed = _mm_or_ps(_mm_cmpgt_ps(y, zero), _mm_castsi128_ps(y_negative));
    const __m128i in_quadrant = _mm_castps_si128(_mm_and_ps(x_signed, y_signed));
    const __m128i origin =
        _mm_castps_si128(_mm_and_ps(_mm_cmpeq_ps(x, zero), _mm_cmpeq_ps(y, zero)));
    // A mask is -1 where it holds: 1 + (x < 0 != y < 0) + 2 (y < 0).
    const __m128i from_the_signs =
        _mm_sub_epi32(_mm_sub_epi32(one, _mm_xor_si128(x_negative, y_negative)),
                      _mm_add_epi32(y_negative, y_negative));
    const __m128i code = _mm_or_si128(_mm_and_si128(from_the_signs, in_quadrant),
                                      _mm_andnot_si128(_mm_or_si128(in_quadrant, origin), five));
    _mm_storeu_si128(reinterpret_cast<__m128i*>(codes + i), code);
  }
  for (; i < count; ++i) {
    codes[i] = points[i].quadrant();
  }
}

// Eight points at a time, as above. Taking x and y apart within each 128-bit
// lane leaves the points in the order 0 1 4 5 2 3 6 7, put right once, on the
// codes.
__attribute__((target("avx2"))) void avx2_kernel(const Point* points, int* codes,
                                                 std::size_t count) {
  const __m256 zero = _mm256_setzero_ps();
  const __m256i one = _mm256_set1_epi32(1);
  const __m256i five = _mm256_set1_epi32(5);
  std::size_t i = 0;
  for (; i + 8 <= count; i += 8) {
    const __m256 low = _mm256_loadu_ps(&points[i].x);
    const __m256 high = _mm256_loadu_ps(&points[i + 4].x);
    const __m256 x = _mm256_shuffle_ps(low, high, _MM_SHUFFLE(2, 0, 2, 0));
    const __m256 y = _mm256_shuffle_ps(low, high, _MM_SHUFFLE(3, 1, 3, 1));
    const __m256i x_negative = _mm256_castps_si256(_mm256_cmp_ps(x, zero, _CMP_LT_OQ));
    const __m256i y_negative = _mm256_castps_si256(_mm256_cmp_ps(y, zero, _CMP_LT_OQ));
    const __m256 x_signed = _mm256_cmp_ps(x, zero, _CMP_NEQ_OQ);
    const __m256 y_signed = _mm256_cmp_ps(y, zero, _CMP_NEQ_OQ);
    const __m256i in_quadrant = _mm256_castps_si256(_mm256_and_ps(x_signed, y_signed));
    const __m256i origin = _mm256_castps_si256(
        _mm256_and_ps(_mm256_cmp_ps(x, zero, _CMP_EQ_OQ), _mm256_cmp_ps(y, zero, _CMP_EQ_OQ)));
    const __m256i from_the_signs =
        _mm256_sub_epi32(_mm256_sub_epi32(one, _mm256_xor_si256(x_negative, y_negative)),
                         _mm256_add_epi32(y_negative, y_negative));
    const __m256i off_the_quadrants = _mm256_andnot_si256(origin, five);
    const __m256i code = _mm256_blendv_epi8(off_the_quadrants, from_the_signs, in_quadrant);
    _mm256_storeu_si256(reinterpret_cast<__m256i*>(codes + i),
                        _mm256_permute4x64_epi64(code, _MM_SHUFFLE(3, 1, 2, 0)));
  }
  for (; i < count; ++i) {
    codes[i] = points[i].quadrant();
  }
}

// Sixteen points at a time, with AVX-512's mask registers: x and y apart
// within each 128-bit lane, the codes put in order with one permutation.
__attribute__((target("avx512f"))) void avx512_kernel(const Point* points, int* codes,
                                                      std::size_t count) {
  const __m512 zero = _mm512_setzero_ps();
  const __m512i one = _mm512_set1_epi32(1);
  const __m512i two = _mm512_set1_epi32(2);
  const __m512i five = _mm512_set1_epi32(5);
  const __m512i order = _mm512_setr_epi32(0, 1, 4, 5, 8, 9, 12, 13, 2, 3, 6, 7, 10, 11, 14, 15);
  std::size_t i = 0;
  for (; i + 16 <= count; i += 16) {
    const __m512 low = _mm512_loadu_ps(&points[i].x);
    const __m512 high = _mm512_loadu_ps(&points[i + 8].x);
    const __m512 x = _mm512_shuffle_ps(low, high, _MM_SHUFFLE(2, 0, 2, 0));
    const __m512 y = _mm512_shuffle_ps(low, high, _MM_SHUFFLE(3, 1, 3, 1));
    const __mmask16 x_negative = _mm512_cmp_ps_mask(x, zero, _CMP_LT_OQ);
    const __mmask16 y_negative = _mm512_cmp_ps_mask(y, zero, _CMP_LT_OQ);
    const auto in_quadrant = static_cast<__mmask16>(_mm512_cmp_ps_mask(x, zero, _CMP_NEQ_OQ) &
                                                    _mm512_cmp_ps_mask(y, zero, _CMP_NEQ_OQ));
    const auto origin = static_cast<__mmask16>(_mm512_cmp_ps_mask(x, zero, _CMP_EQ_OQ) &
                                               _mm512_cmp_ps_mask(y, zero, _CMP_EQ_OQ));
    __m512i from_the_signs =
        _mm512_mask_add_epi32(one, static_cast<__mmask16>(x_negative ^ y_negative), one, one);
    from_the_signs = _mm512_mask_add_epi32(from_the_signs, y_negative, from_the_signs, two);
    const __m512i off_the_quadrants = _mm512_maskz_mov_epi32(static_cast<__mmask16>(~origin), five);
    const __m512i code = _mm512_mask_mov_epi32(off_the_quadrants, in_quadrant, from_the_signs);
    // The masked form: GCC 12 takes the plain one's undefined source for
    // an uninitialized value.
    _mm512_storeu_si512(codes + i, _mm512_mask_permutexvar_epi32(code, 0xFFFF, order, code));
  }
  for (; i < count; ++i) {
    codes[i] = points[i].quadrant();
  }
}
// NOLINTEND(cppcoreguidelines-pro-type-reinterpret-cast,cppcoreguidelines-pro-bounds-pointer-arithmetic)
#endif

// Times `run`, which writes the batch's codes, each iteration reading all
// the points and writing all the codes.
template <typename Run>
void time_batch(benchmark::State& state, std::size_t batch_size, int* codes, Run run) {
  for (auto _ : state) {
    run();
    benchmark::DoNotOptimize(codes);
    benchmark::ClobberMemory();
  }
  count_points(state, batch_size);
}

// Runs a batch function (points, codes, count), quadrants or a hand-written
// kernel, over the batch, once its codes are checked against quadrant's.
template <typename Kernel>
void kernel_batch(benchmark::State& state, Kernel kernel) {
  const std::vector<Point>& points = sample_points(state.range(0));
  std::vector<int> codes(points.size());
  std::vector<int> expected(points.size());
  std::transform(points.begin(), points.end(), expected.begin(),
                 [](const Point& p) { return p.quadrant(); });
  kernel(points.data(), codes.data(), points.size());
  if (codes != expected) {
    state.SkipWithError("the batch's codes differ from quadrant's");
    return;
  }
  time_batch(state, points.size(), codes.data(),
             [&] { kernel(points.data(), codes.data(), points.size()); });
}

template <typename Classify>
void classify_batch(benchmark::State& state, Classify classify) {
  const std::vector<Point>& points = sample_points(state.range(0));
  std::vector<int> codes(points.size());
  time_batch(state, points.size(), codes.data(),
             [&] { std::transform(points.begin(), points.end(), codes.begin(), classify); });
}

void BM_Quadrants(benchmark::State& state) {
  kernel_batch(state, [](const Point* points, int* codes, std::size_t count) {
    quadrants(points, std::next(points, static_cast<std::ptrdiff_t>(count)), codes);
  });
}
void BM_PointQuadrant(benchmark::State& state) {
  classify_batch(state, [](const Point& p) { return p.quadrant(); });
}
void BM_ReadAndWrite(benchmark::State& state) {
  classify_batch(state, [](const Point& p) { return read_both(p); });
}
void BM_EarlyReturns(benchmark::State& state) {
  classify_batch(state, [](const Point& p) { return early_returns(p); });
}

#if defined(PLANE_X86_KERNELS)
void BM_HandWrittenSse2(benchmark::State& state) {
  if (!__builtin_cpu_supports("sse2")) {
    state.SkipWithError("skipped: this CPU has no SSE2");
    return;
  }
  kernel_batch(state, sse2_kernel);
}
void BM_HandWrittenAvx2(benchmark::State& state) {
  if (!__builtin_cpu_supports("avx2")) {
    state.SkipWithError("skipped: this CPU has no AVX2");
    return;
  }
  kernel_batch(state, avx2_kernel);
}
void BM_HandWrittenAvx512(benchmark::State& state) {
  if (!__builtin_cpu_supports("avx512f")) {
    state.SkipWithError("skipped: this CPU has no AVX-512");
    return;
  }
  kernel_batch(state, avx512_kernel);
}
#endif

void batch_sizes(benchmark::internal::Benchmark* benchmark) {
  benchmark->ArgName("points")
      ->Arg(kInFirstLevelCache)
      ->Arg(kInLastLevelCache)
      ->Arg(kPastTheCaches);
}

BENCHMARK(BM_Quadrants)->Apply(batch_sizes);
BENCHMARK(BM_PointQuadrant)->Apply(batch_sizes);
BENCHMARK(BM_ReadAndWrite)->Apply(batch_sizes);
BENCHMARK(BM_EarlyReturns)->Apply(batch_sizes);
#if defined(PLANE_X86_KERNELS)
BENCHMARK(BM_HandWrittenSse2)->Apply(batch_sizes);
BENCHMARK(BM_HandWrittenAvx2)->Apply(batch_sizes);
BENCHMARK(BM_HandWrittenAvx512)->Apply(batch_sizes);
#endif

}  // namespace
}  // namespace plane

BENCHMARK_MAIN();
