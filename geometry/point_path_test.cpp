// Asks which path quadrants runs, after capping it where a cap is given:
// point_path_test [CAP]. Prints "cap: taken" or "cap: refused" for a cap,
// then "path: NAME"; fails unless every batch too short for the run-time
// choice left the processor unasked, the first long enough asked it, and a
// long batch gives quadrant's codes. point_path_test.py runs it.
#include <array>
#include <cstddef>
#include <iostream>
#include <span>
#include <vector>

#include "geometry/point.hpp"

namespace {

// The shortest batch that may ask the processor: one AVX-512 vector where
// the flags promise SSE2 (x86-64's baseline), one SSE2 vector where they
// promise none (i686's).
#if defined(__SSE2__)
constexpr std::size_t kAskedFrom = 16;
#else
constexpr std::size_t kAskedFrom = 4;
#endif

bool asked() { return __atomic_load_n(&plane::detail::Choice<>::known, __ATOMIC_RELAXED) != 0; }

std::vector<plane::Point> points(std::size_t count) {
  constexpr std::array<float, 7> kValues = {1.0F, -2.0F, 0.0F, -0.0F, 3.5F, -1e-40F, 7e30F};
  std::vector<plane::Point> made;
  made.reserve(count);
  for (std::size_t i = 0; i < count; ++i) {
    made.emplace_back(kValues.at(i % kValues.size()),
                      kValues.at((i / kValues.size()) % kValues.size()));
  }
  return made;
}

// Whether quadrants gives each point of a batch of `count` its code.
bool classifies(std::size_t count) {
  const std::vector<plane::Point> batch = points(count);
  std::vector<int> codes(count + 1, -1);
  const std::span<const plane::Point> all{batch};
  const int* end = plane::quadrants(all.data(), std::to_address(all.end()), codes.data());
  bool right = end == std::to_address(codes.begin() + static_cast<std::ptrdiff_t>(count)) &&
               codes.back() == -1;
  for (std::size_t i = 0; i < count; ++i) {
    right = right && codes[i] == batch[i].quadrant();
  }
  return right;
}

}  // namespace

int main(int argc, char** argv) {
  const std::span<char*> arguments{argv, static_cast<std::size_t>(argc)};
  int failures = 0;
  if (arguments.size() > 1) {
    std::cout << "cap: " << (plane::cap_quadrants(arguments[1]) ? "taken" : "refused") << '\n';
  }
  for (std::size_t count = 0; count < kAskedFrom; ++count) {
    if (!classifies(count)) {
      std::cout << "FAIL: a batch of " << count << " points\n";
      ++failures;
    }
    if (asked()) {
      std::cout << "FAIL: a batch of " << count << " points asked the processor\n";
      return 1;
    }
  }
  if (!classifies(kAskedFrom) || !asked()) {
    std::cout << "FAIL: a batch of " << kAskedFrom << " points did not ask the processor\n";
    ++failures;
  }
  std::cout << "path: " << plane::quadrants_path() << '\n';
  if (!classifies(1000)) {
    std::cout << "FAIL: a batch of 1000 points\n";
    ++failures;
  }
  return failures == 0 ? 0 : 1;
}
