// Kernels written by hand with each instruction set's intrinsics, which
// classify a batch of points as plane::quadrants does: what the instruction
// set allows, beside which the benchmark and point_mca.py weigh the
// compilers' code. Each reads the coordinates' bits with integer
// operations only; the points after the last whole vector are left to
// quadrant. Each gives the table's codes; the benchmark checks them against
// quadrant's before it times one, and fails when they differ.
#ifndef PLANE_BENCHMARK_HAND_KERNELS_HPP_
#define PLANE_BENCHMARK_HAND_KERNELS_HPP_

#include <cstddef>
#include <cstring>

#include "geometry/point.hpp"

namespace plane::hand {

// NOLINTBEGIN(cppcoreguidelines-pro-bounds-pointer-arithmetic)
// Out of line, so that the kernel's own loop is the only one in it.
__attribute__((noinline)) inline void tail(const Point* points, int* codes, std::size_t from,
                                           std::size_t count) {
  for (std::size_t i = from; i < count; ++i) {
    codes[i] = points[i].quadrant();
  }
}
// NOLINTEND(cppcoreguidelines-pro-bounds-pointer-arithmetic)

}  // namespace plane::hand

// One file for each instruction set, in benchmark/hand/, each of which names
// its kernel for its instruction set.
// NOLINTBEGIN(cppcoreguidelines-macro-usage)
#if defined(__x86_64__) || defined(__i386__)
#include "benchmark/hand/x86_avx2.hpp"
#include "benchmark/hand/x86_avx512.hpp"
#include "benchmark/hand/x86_sse2.hpp"
#define PLANE_HAND_X86 1
#elif defined(__aarch64__)
#include "benchmark/hand/neon.hpp"
#define PLANE_HAND_NEON 1
#elif defined(__VSX__) && defined(_ARCH_PWR8) && defined(__LITTLE_ENDIAN__)
#include "benchmark/hand/vsx.hpp"
#define PLANE_HAND_VSX 1
#elif defined(__s390x__) && defined(__VEC__)
#include "benchmark/hand/zvector.hpp"
#define PLANE_HAND_ZVECTOR 1
#elif defined(__riscv_v_intrinsic) && __riscv_v_intrinsic >= 12000
#include "benchmark/hand/rvv.hpp"
#define PLANE_HAND_RVV 1
#elif defined(__wasm_simd128__)
#include "benchmark/hand/simd128.hpp"
#define PLANE_HAND_SIMD128 1
#endif
// NOLINTEND(cppcoreguidelines-macro-usage)

namespace plane::hand {

// The kernel of the widest instruction set the target is compiled for, and
// its name, which the codes test checks and point_mca.py weighs. Where there
// is none, the name is nullptr and the kernel writes nothing.
inline void no_kernel(const Point* /*points*/, int* /*codes*/, std::size_t /*count*/) {}

struct Kernel {
  const char* name;
  void (*classify)(const Point* points, int* codes, std::size_t count);
};
#if defined(PLANE_HAND_X86) && defined(__AVX512F__)
inline constexpr Kernel kTargetKernel{"the AVX-512 kernel", avx512};
#elif defined(PLANE_HAND_X86) && defined(__AVX2__)
inline constexpr Kernel kTargetKernel{"the AVX2 kernel", avx2};
#elif defined(PLANE_HAND_X86) && defined(__SSE2__)
inline constexpr Kernel kTargetKernel{"the SSE2 kernel", sse2};
#elif defined(PLANE_HAND_NEON)
inline constexpr Kernel kTargetKernel{"the NEON kernel", neon};
#elif defined(PLANE_HAND_VSX)
inline constexpr Kernel kTargetKernel{"the VSX kernel", vsx};
#elif defined(PLANE_HAND_ZVECTOR)
inline constexpr Kernel kTargetKernel{"the z/Architecture vector kernel", zvector};
#elif defined(PLANE_HAND_RVV)
inline constexpr Kernel kTargetKernel{"the RVV kernel", rvv};
#elif defined(PLANE_HAND_SIMD128)
inline constexpr Kernel kTargetKernel{"the SIMD128 kernel", simd128};
#else
inline constexpr Kernel kTargetKernel{nullptr, no_kernel};
#endif

}  // namespace plane::hand

#endif  // PLANE_BENCHMARK_HAND_KERNELS_HPP_
