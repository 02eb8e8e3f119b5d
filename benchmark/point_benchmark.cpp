// Classifying a batch of points with plane::quadrants (and on x86 with each
// of its paths) and with a loop over Point::quadrant, beside the least a batch loop costs (reading
// every point and writing an int for it), beside the position table tested in floating point (row
// by row, and with no branch, as a loop over points is vectorized), and beside the kernels written
// by hand in benchmark/hand_kernels.hpp, which show how far the compilers' code is from what the
// instruction set allows.
#include <benchmark/benchmark.h>

#include <algorithm>
#include <array>
#include <bit>
#include <cstddef>
#include <cstdint>
#include <iterator>
#include <map>
#include <memory>
#include <random>
#include <span>
#include <vector>

#include "benchmark/batch_sizes.hpp"
#include "benchmark/hand_kernels.hpp"
#include "benchmark/peers/peers.hpp"
#include "geometry/point.hpp"

namespace plane {
namespace {

using sizes::kInFirstLevelCache;
using sizes::kInLastLevelCache;
using sizes::kPastTheCaches;
using sizes::kShortBatches;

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

// The table in floating point with no branch: quiet comparisons with 0 and
// tests for NaN, the signs from the bits. Its codes are the table's in the
// default floating-point mode only: fast-math and flush-to-zero change them.
int float_comparisons(const Point& p) {
  const int x_negative = static_cast<int>(std::bit_cast<std::uint32_t>(p.x) >> 31U);
  const int y_negative = static_cast<int>(std::bit_cast<std::uint32_t>(p.y) >> 31U);
  const int x_zero = static_cast<int>(p.x == 0.0F);
  const int y_zero = static_cast<int>(p.y == 0.0F);
  const int off = x_zero | y_zero | static_cast<int>(__builtin_isnan(p.x)) |
                  static_cast<int>(__builtin_isnan(p.y));
  const int origin_or_axis = (x_zero & y_zero) != 0 ? 0 : 5;
  return off != 0 ? origin_or_axis : 1 + (x_negative ^ y_negative) + 2 * y_negative;
}

// Reports the points classified, and the bytes read and written for them.
void count_points(benchmark::State& state, std::size_t batch_size) {
  const auto batch = static_cast<std::int64_t>(batch_size);
  state.SetItemsProcessed(state.iterations() * batch);
  state.SetBytesProcessed(state.iterations() * batch *
                          static_cast<std::int64_t>(sizeof(Point) + sizeof(int)));
}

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

// Whether a kernel gave other codes than quadrant's: then the run fails,
// not just that benchmark.
bool& some_codes_differ() {
  static bool differ = false;
  return differ;
}

// Room for `count` values of T from `offset` bytes past the start of a
// cache line (64 bytes), whatever the heap gives: each benchmark places its
// points and codes alike, so that no run times another's luck.
template <typename T>
class Placed {
 public:
  Placed(std::size_t count, std::size_t offset)
      : storage_(count * sizeof(T) + kLine + offset), count_(count) {
    void* start = storage_.data();
    std::size_t room = storage_.size();
    start = std::align(kLine, count * sizeof(T) + offset, start, room);
    data_ = reinterpret_cast<T*>(static_cast<std::byte*>(start) + offset);  // NOLINT
  }
  [[nodiscard]] T* data() const { return data_; }
  [[nodiscard]] std::span<T> values() const { return {data_, count_}; }

 private:
  static constexpr std::size_t kLine = 64;
  std::vector<std::byte> storage_;
  std::size_t count_;
  T* data_ = nullptr;
};

// Where the codes start: on a cache line's start, or 16 bytes past it, as
// glibc's malloc gives a block.
enum class Codes : std::size_t { kAligned = 0, kAsMallocGives = 16 };

// The sample of `count` points, placed from a cache line's start.
Placed<Point> placed_points(std::int64_t count) {
  const std::vector<Point>& sample = sample_points(count);
  Placed<Point> points(sample.size(), 0);
  std::copy(sample.begin(), sample.end(), points.data());
  return points;
}

// Runs a batch function (points, codes, count), quadrants or a hand-written
// kernel, over the batch, once its codes are checked against quadrant's:
// the points from a cache line's start, the codes as `where` says.
template <typename Kernel>
void kernel_batch(benchmark::State& state, Kernel kernel, Codes where = Codes::kAligned) {
  const std::vector<Point>& sample = sample_points(state.range(0));
  const Placed<Point> points = placed_points(state.range(0));
  const Placed<int> codes(sample.size(), static_cast<std::size_t>(where));
  std::vector<int> expected(sample.size());
  std::transform(sample.begin(), sample.end(), expected.begin(),
                 [](const Point& p) { return p.quadrant(); });
  kernel(points.data(), codes.data(), sample.size());
  if (!std::equal(expected.begin(), expected.end(), codes.values().begin())) {
    some_codes_differ() = true;
    state.SkipWithError("the batch's codes differ from quadrant's");
    return;
  }
  time_batch(state, sample.size(), codes.data(),
             [&] { kernel(points.data(), codes.data(), sample.size()); });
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
void BM_QuadrantsCodesAsMallocGives(benchmark::State& state) {
  kernel_batch(
      state,
      [](const Point* points, int* codes, std::size_t count) {
        quadrants(points, std::next(points, static_cast<std::ptrdiff_t>(count)), codes);
      },
      Codes::kAsMallocGives);
}
#if PLANE_PEER_HIGHWAY_DYNAMIC
void BM_HighwayDynamic(benchmark::State& state) { kernel_batch(state, peers::highway_dynamic); }
#endif
#if PLANE_PEER_HIGHWAY_STATIC
void BM_HighwayStatic(benchmark::State& state) { kernel_batch(state, peers::highway_static); }
#endif
#if PLANE_PEER_XSIMD
void BM_XsimdDynamic(benchmark::State& state) { kernel_batch(state, peers::xsimd_dynamic); }
#endif
#if PLANE_PEER_CLONES
void BM_TargetClones(benchmark::State& state) { kernel_batch(state, peers::target_clones); }
// The floor: no classification, only its traffic, streamed past the caches.
void BM_StreamedReadAndWrite(benchmark::State& state) {
  const auto count = static_cast<std::size_t>(state.range(0));
  const Placed<Point> points = placed_points(state.range(0));
  const Placed<int> codes(count, 0);
  time_batch(state, count, codes.data(),
             [&] { peers::streamed_read_and_write(points.data(), codes.data(), count); });
}
#endif
void BM_PointQuadrant(benchmark::State& state) {
  classify_batch(state, [](const Point& p) { return p.quadrant(); });
}
void BM_ReadAndWrite(benchmark::State& state) {
  classify_batch(state, [](const Point& p) { return read_both(p); });
}
void BM_EarlyReturns(benchmark::State& state) {
  classify_batch(state, [](const Point& p) { return early_returns(p); });
}

void BM_FloatComparisons(benchmark::State& state) {
  classify_batch(state, [](const Point& p) { return float_comparisons(p); });
}

#if defined(PLANE_HAND_X86)
// Each path of quadrants on x86 by itself, as a unit whose flags promise it
// gets it, where this processor and its operating system support it.
template <batch::x86::Level kLevel>
void BM_QuadrantsPath(benchmark::State& state) {
  if (batch::x86::level() < kLevel) {
    state.SkipWithError("skipped: this processor or its system lacks the path");
    return;
  }
  kernel_batch(state, [](const Point* points, int* codes, std::size_t count) {
    const Point* const last = std::next(points, static_cast<std::ptrdiff_t>(count));
    if constexpr (kLevel == batch::x86::Level::kSse2) {
      batch::sse2::quadrants(points, last, codes);
    } else if constexpr (kLevel == batch::x86::Level::kAvx2) {
      batch::avx2::quadrants(points, last, codes);
    } else {
      batch::avx512::quadrants(points, last, codes);
    }
  });
}

void BM_HandWrittenSse2(benchmark::State& state) {
  if (!__builtin_cpu_supports("sse2")) {
    state.SkipWithError("skipped: this CPU has no SSE2");
    return;
  }
  kernel_batch(state, hand::sse2);
}
void BM_HandWrittenAvx2(benchmark::State& state) {
  if (!__builtin_cpu_supports("avx2")) {
    state.SkipWithError("skipped: this CPU has no AVX2");
    return;
  }
  kernel_batch(state, hand::avx2);
}
void BM_HandWrittenAvx512(benchmark::State& state) {
  if (!__builtin_cpu_supports("avx512f")) {
    state.SkipWithError("skipped: this CPU has no AVX-512");
    return;
  }
  kernel_batch(state, hand::avx512);
}
#elif defined(PLANE_HAND_NEON)
void BM_HandWrittenNeon(benchmark::State& state) { kernel_batch(state, hand::neon); }
#elif defined(PLANE_HAND_VSX)
void BM_HandWrittenVsx(benchmark::State& state) { kernel_batch(state, hand::vsx); }
#elif defined(PLANE_HAND_ZVECTOR)
void BM_HandWrittenZvector(benchmark::State& state) { kernel_batch(state, hand::zvector); }
#elif defined(PLANE_HAND_RVV)
void BM_HandWrittenRvv(benchmark::State& state) { kernel_batch(state, hand::rvv); }
#endif

// Unoptimised, one pass over the batch far past the caches takes seconds and
// times nothing of use, so only an optimised build has that size.
void batch_sizes(benchmark::internal::Benchmark* benchmark) {
  benchmark->ArgName("points")->Arg(kInFirstLevelCache)->Arg(kInLastLevelCache);
#if defined(__OPTIMIZE__)
  benchmark->Arg(kPastTheCaches);
#endif
}

void short_and_batch_sizes(benchmark::internal::Benchmark* benchmark) {
  for (const std::int64_t points : kShortBatches) {
    benchmark->Arg(points);
  }
  batch_sizes(benchmark);
}

BENCHMARK(BM_Quadrants)->Apply(short_and_batch_sizes);
BENCHMARK(BM_QuadrantsCodesAsMallocGives)->Apply(batch_sizes);
#if PLANE_PEER_HIGHWAY_DYNAMIC
BENCHMARK(BM_HighwayDynamic)->Apply(short_and_batch_sizes);
#endif
#if PLANE_PEER_HIGHWAY_STATIC
BENCHMARK(BM_HighwayStatic)->Apply(short_and_batch_sizes);
#endif
#if PLANE_PEER_XSIMD
BENCHMARK(BM_XsimdDynamic)->Apply(short_and_batch_sizes);
#endif
#if PLANE_PEER_CLONES
BENCHMARK(BM_TargetClones)->Apply(short_and_batch_sizes);
BENCHMARK(BM_StreamedReadAndWrite)->Apply(batch_sizes);
#endif
BENCHMARK(BM_PointQuadrant)->Apply(batch_sizes);
BENCHMARK(BM_ReadAndWrite)->Apply(batch_sizes);
BENCHMARK(BM_EarlyReturns)->Apply(batch_sizes);
BENCHMARK(BM_FloatComparisons)->Apply(batch_sizes);
#if defined(PLANE_HAND_X86)
BENCHMARK(BM_QuadrantsPath<batch::x86::Level::kSse2>)
    ->Name("BM_QuadrantsSse2")
    ->Apply(short_and_batch_sizes);
BENCHMARK(BM_QuadrantsPath<batch::x86::Level::kAvx2>)
    ->Name("BM_QuadrantsAvx2")
    ->Apply(short_and_batch_sizes);
BENCHMARK(BM_QuadrantsPath<batch::x86::Level::kAvx512>)
    ->Name("BM_QuadrantsAvx512")
    ->Apply(short_and_batch_sizes);
BENCHMARK(BM_HandWrittenSse2)->Apply(batch_sizes);
BENCHMARK(BM_HandWrittenAvx2)->Apply(batch_sizes);
BENCHMARK(BM_HandWrittenAvx512)->Apply(batch_sizes);
#elif defined(PLANE_HAND_NEON)
BENCHMARK(BM_HandWrittenNeon)->Apply(batch_sizes);
#elif defined(PLANE_HAND_VSX)
BENCHMARK(BM_HandWrittenVsx)->Apply(batch_sizes);
#elif defined(PLANE_HAND_ZVECTOR)
BENCHMARK(BM_HandWrittenZvector)->Apply(batch_sizes);
#elif defined(PLANE_HAND_RVV)
BENCHMARK(BM_HandWrittenRvv)->Apply(batch_sizes);
#endif

}  // namespace
}  // namespace plane

// BENCHMARK_MAIN's, but failing when a kernel's codes were wrong.
int main(int argc, char** argv) {
  benchmark::Initialize(&argc, argv);
  if (benchmark::ReportUnrecognizedArguments(argc, argv)) {
    return 1;
  }
  benchmark::RunSpecifiedBenchmarks();
  benchmark::Shutdown();
  return plane::some_codes_differ() ? 1 : 0;
}
