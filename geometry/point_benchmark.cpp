// Classifying a batch of points: Point::quadrant beside two ways of writing
// the same classification by hand.
#include <benchmark/benchmark.h>

#include <algorithm>
#include <cstddef>
#include <random>
#include <vector>

#include "geometry/point.hpp"

namespace plane {
namespace {

constexpr std::size_t kPoints = 65'536;

// Random coordinates, with one x in eight and one y in eight set to 0.
const std::vector<Point>& sample_points() {
  static const std::vector<Point> points = [] {
    std::mt19937 random{20261231};
    std::uniform_real_distribution<float> coordinate{-1000.0F, 1000.0F};
    std::bernoulli_distribution zero{1.0 / 8.0};
    std::vector<Point> made(kPoints);
    for (Point& p : made) {
      p.x = zero(random) ? 0.0F : coordinate(random);
      p.y = zero(random) ? 0.0F : coordinate(random);
    }
    return made;
  }();
  return points;
}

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

// Every comparison made, the results combined without a branch.
int branch_free(const Point& p) {
  const int right = static_cast<int>(p.x > 0.0F);
  const int left = static_cast<int>(p.x < 0.0F);
  const int above = static_cast<int>(p.y > 0.0F);
  const int below = static_cast<int>(p.y < 0.0F);
  const int origin = static_cast<int>(p.x == 0.0F) & static_cast<int>(p.y == 0.0F);
  int code = 5;
  code -= 4 * (right & above);
  code -= 3 * (left & above);
  code -= 2 * (left & below);
  code -= 1 * (right & below);
  code -= 5 * origin;
  return code;
}

template <typename Classify>
void classify_batch(benchmark::State& state, Classify classify) {
  const std::vector<Point>& points = sample_points();
  std::vector<int> codes(points.size());
  for (auto _ : state) {
    std::transform(points.begin(), points.end(), codes.begin(), classify);
    benchmark::DoNotOptimize(codes.data());
    benchmark::ClobberMemory();
  }
  state.SetItemsProcessed(state.iterations() * static_cast<std::int64_t>(points.size()));
}

void BM_PointQuadrant(benchmark::State& state) {
  classify_batch(state, [](const Point& p) { return p.quadrant(); });
}
void BM_EarlyReturns(benchmark::State& state) {
  classify_batch(state, [](const Point& p) { return early_returns(p); });
}
void BM_BranchFree(benchmark::State& state) {
  classify_batch(state, [](const Point& p) { return branch_free(p); });
}

BENCHMARK(BM_PointQuadrant);
BENCHMARK(BM_EarlyReturns);
BENCHMARK(BM_BranchFree);

}  // namespace
}  // namespace plane

BENCHMARK_MAIN();
