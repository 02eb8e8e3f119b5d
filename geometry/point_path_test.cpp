// Asks which path quadrants runs, after capping it where a cap is given:
// point_path_test [CAP]. Prints "cap: taken" or "cap: refused" for a cap,
// then "path: NAME", then "streams from: N" (the batch from which codes are
// streamed past the caches, "none", or "unasked" where the path streams
// none); fails unless every batch too short for the run-time choice left
// the processor unasked, the first long enough asked it (where the unit's
// flags leave a choice), every batch too short to stream left the caches'
// size unasked, and each batch gives quadrant's codes. point_path_test.py
// runs it.
#include <array>
#include <climits>
#include <cstddef>
#include <iostream>
#include <span>
#include <string>
#include <vector>

#include "geometry/point.hpp"

namespace {

// The shortest batch that may ask the processor: one AVX-512 vector where
// the flags promise SSE2 (x86-64's baseline), one SSE2 vector where they
// promise none (i686's).
// promise none (i686's). Where they promise AVX-512, no batch asks.
#if defined(__SSE2__)
constexpr std::size_t kAskedFrom = 16;
#else
constexpr std::size_t kAskedFrom = 4;
#endif
#if defined(__AVX512F__) && defined(__AVX512BW__) && defined(__AVX512DQ__) && defined(__AVX512VL__)
constexpr bool kChooses = false;
#else
constexpr bool kChooses = true;
#endif

// The shortest batch that may ask the size of the caches.
constexpr std::size_t kCachesAskedFrom = 65536;

bool asked() { return __atomic_load_n(&plane::detail::Choice<>::known, __ATOMIC_RELAXED) != 0; }

std::string streams_from() {
  const long long from = __atomic_load_n(&plane::detail::Choice<>::stream_from, __ATOMIC_RELAXED);
  return from == 0 ? "unasked" : from == LLONG_MAX ? "none" : std::to_string(from);
}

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
  if (!classifies(kAskedFrom) || asked() != kChooses) {
    std::cout << "FAIL: a batch of " << kAskedFrom << " points "
              << (kChooses ? "did not ask" : "asked") << " the processor\n";
    ++failures;
  }
  std::cout << "path: " << plane::quadrants_path() << '\n';
  for (const std::size_t count : {std::size_t{1000}, kCachesAskedFrom - 1}) {
    if (!classifies(count) || streams_from() != "unasked") {
      std::cout << "FAIL: a batch of " << count << " points\n";
      ++failures;
    }
  }
  if (!classifies(kCachesAskedFrom)) {
    std::cout << "FAIL: a batch of " << kCachesAskedFrom << " points\n";
    ++failures;
  }
  std::cout << "streams from: " << streams_from() << '\n';
  return failures == 0 ? 0 : 1;
}
