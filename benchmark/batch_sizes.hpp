// The batch sizes that the benchmark and point_mca.py's WebAssembly timing
// classify, in points; a point is 8 bytes in and its code 4 bytes out.
#ifndef PLANE_BENCHMARK_BATCH_SIZES_HPP_
#define PLANE_BENCHMARK_BATCH_SIZES_HPP_

#include <array>
#include <cstdint>

namespace plane::sizes {

// The short ones time a call: one point, one SSE2 vector, one AVX-512
// vector, two, four, and sixteen.
inline constexpr std::array<std::int64_t, 6> kShortBatches{1, 4, 16, 32, 64, 256};
inline constexpr std::int64_t kInFirstLevelCache = 2'048;   // 24 KiB, within a 32 KiB L1d
inline constexpr std::int64_t kInLastLevelCache = 262'144;  // 3 MiB: past L2, within an 8 MiB L3
inline constexpr std::int64_t kPastTheCaches = 16'777'216;  // 128 MiB of points, 64 MiB of codes

}  // namespace plane::sizes

#endif  // PLANE_BENCHMARK_BATCH_SIZES_HPP_
