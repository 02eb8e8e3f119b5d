// Classifying a batch of points with Point::quadrant, beside the least a
// batch loop costs (reading every point and writing an int for it) and beside
// the position table's rows tested one after the other.
#include <benchmark/benchmark.h>

#include <algorithm>
#include <bit>
#include <cstddef>
#include <cstdint>
#include <map>
#include <random>
#include <vector>

#include "geometry/point.hpp"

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

template <typename Classify>
void classify_batch(benchmark::State& state, Classify classify) {
  const std::vector<Point>& points = sample_points(state.range(0));
  std::vector<int> codes(points.size());
  for (auto _ : state) {
    std::transform(points.begin(), points.end(), codes.begin(), classify);
    benchmark::DoNotOptimize(codes.data());
    benchmark::ClobberMemory();
  }
  const auto batch = static_cast<std::int64_t>(points.size());
  state.SetItemsProcessed(state.iterations() * batch);
  state.SetBytesProcessed(state.iterations() * batch *
                          static_cast<std::int64_t>(sizeof(Point) + sizeof(int)));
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

void batch_sizes(benchmark::internal::Benchmark* benchmark) {
  benchmark->ArgName("points")
      ->Arg(kInFirstLevelCache)
      ->Arg(kInLastLevelCache)
      ->Arg(kPastTheCaches);
}

BENCHMARK(BM_PointQuadrant)->Apply(batch_sizes);
BENCHMARK(BM_ReadAndWrite)->Apply(batch_sizes);
BENCHMARK(BM_EarlyReturns)->Apply(batch_sizes);

}  // namespace
}  // namespace plane

BENCHMARK_MAIN();
