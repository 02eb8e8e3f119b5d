// The three inner loops that point_mca.py weighs with llvm-mca for each
// target, and times under node for WebAssembly: quadrants, a plain loop over
// quadrant (the compiler's own vector code), and the target's hand kernel.
// Built for a target by point_mca.py, which finds each loop in the assembly.
#include "benchmark/mca_kernels.hpp"

#include <cstddef>
#include <iterator>

#include "benchmark/hand_kernels.hpp"

using plane::Point;

extern "C" void kernel_quadrants(const Point* points, int* codes, std::size_t count) {
  plane::quadrants(points, std::next(points, static_cast<std::ptrdiff_t>(count)), codes);
}

extern "C" void kernel_loop(const Point* points, int* codes, std::size_t count) {
  for (std::size_t i = 0; i < count; ++i) {
    // NOLINTNEXTLINE(cppcoreguidelines-pro-bounds-pointer-arithmetic)
    codes[i] = points[i].quadrant();
  }
}

extern "C" void kernel_hand(const Point* points, int* codes, std::size_t count) {
  // Where the target has no hand kernel yet, no loop: the row says so.
  plane::hand::kTargetKernel.classify(points, codes, count);
}
