// The kernels of mca_kernels.cpp timed where llvm-mca cannot weigh them
// (point_mca.py runs it for WebAssembly under node): over random points (1
// in 8 with x = 0, 1 in 8 with y = 0) at the two batch sizes in the caches,
// each checked against quadrant first, the best of five repetitions of
// about 10^8 points each. Prints a line a size: the size, and each kernel's
// ns a point. Exits 1 on a wrong code.
#include <algorithm>
#include <array>
#include <chrono>
#include <cstddef>
#include <iomanip>
#include <iostream>
#include <random>
#include <vector>

#include "benchmark/batch_sizes.hpp"
#include "benchmark/mca_kernels.hpp"

namespace {

using Kernel = void (*)(const plane::Point*, int*, std::size_t);

double best_time(Kernel kernel, const std::vector<plane::Point>& points, std::vector<int>& codes) {
  constexpr std::size_t kPointsTimed = 100'000'000;
  const std::size_t passes = kPointsTimed / points.size();
  double best = 1e30;
  for (int repetition = 0; repetition < 5; ++repetition) {
    const auto start = std::chrono::steady_clock::now();
    for (std::size_t pass = 0; pass < passes; ++pass) {
      kernel(points.data(), codes.data(), points.size());
    }
    const std::chrono::duration<double, std::nano> took = std::chrono::steady_clock::now() - start;
    best = std::min(best, took.count() / static_cast<double>(passes * points.size()));
  }
  return best;
}

}  // namespace

int main() {
  const std::array<Kernel, 3> kernels{kernel_quadrants, kernel_loop, kernel_hand};
  for (const std::int64_t size :
       {plane::sizes::kInFirstLevelCache, plane::sizes::kInLastLevelCache}) {
    const auto count = static_cast<std::size_t>(size);
    std::vector<plane::Point> points(count);
    std::minstd_rand random{20261231};
    std::uniform_real_distribution<float> coordinate{-1000.0F, 1000.0F};
    for (plane::Point& p : points) {
      p.x = random() % 8 == 0 ? 0.0F : coordinate(random);
      p.y = random() % 8 == 0 ? 0.0F : coordinate(random);
    }
    std::vector<int> expected(count);
    std::transform(points.begin(), points.end(), expected.begin(),
                   [](const plane::Point& p) { return p.quadrant(); });
    std::vector<int> codes(count);
    std::cout << count << std::fixed << std::setprecision(3);
    for (const Kernel kernel : kernels) {
      kernel(points.data(), codes.data(), count);
      if (codes != expected) {
        std::cout << " wrong codes\n";
        return 1;
      }
      std::cout << " " << best_time(kernel, points, codes);
    }
    std::cout << "\n";
  }
  return 0;
}
