// The loop over Point::quadrant that GCC and Clang compile once for each
// instruction set named and choose among at load time (target_clones),
// and the non-temporal stream that is every classification's floor past
// the caches.
#include <immintrin.h>

#include <bit>
#include <cstddef>
#include <cstdint>
#include <cstring>

#include "benchmark/peers/peers.hpp"

namespace plane::peers {

__attribute__((target_clones("default", "avx2", "avx512f"))) void target_clones(const Point* points,
                                                                                int* codes,
                                                                                std::size_t count) {
  for (std::size_t i = 0; i < count; ++i) {
    codes[i] = points[i].quadrant();  // NOLINT(cppcoreguidelines-pro-bounds-pointer-arithmetic)
  }
}

// x ^ y of sixteen points a vector, with GCC's and Clang's vectors (GCC 12's
// AVX-512 intrinsics of shifts and narrowing warn at -Wall), stored past
// the caches by _mm512_stream_si512.
__attribute__((target("avx512f"))) static void stream_avx512(const Point* points, int* codes,
                                                             std::size_t count) {
  using Pairs = unsigned long long __attribute__((vector_size(64)));
  using Ints = int __attribute__((vector_size(64)));
  std::size_t i = 0;
  for (; i + 16 <= count; i += 16) {
    // NOLINTBEGIN(cppcoreguidelines-pro-bounds-pointer-arithmetic,cppcoreguidelines-pro-type-reinterpret-cast)
    Pairs low;
    Pairs high;
    std::memcpy(&low, points + i, sizeof low);
    std::memcpy(&high, points + i + 8, sizeof high);
    const Ints both = __builtin_shufflevector(__builtin_bit_cast(Ints, low ^ (low >> 32U)),
                                              __builtin_bit_cast(Ints, high ^ (high >> 32U)), 0, 2,
                                              4, 6, 8, 10, 12, 14, 16, 18, 20, 22, 24, 26, 28, 30);
    _mm512_stream_si512(reinterpret_cast<__m512i*>(codes + i), __builtin_bit_cast(__m512i, both));
    // NOLINTEND(cppcoreguidelines-pro-bounds-pointer-arithmetic,cppcoreguidelines-pro-type-reinterpret-cast)
  }
  _mm_sfence();
  for (; i < count; ++i) {
    // NOLINTNEXTLINE(cppcoreguidelines-pro-bounds-pointer-arithmetic)
    codes[i] = std::bit_cast<int>(points[i].x) ^ std::bit_cast<int>(points[i].y);
  }
}

void streamed_read_and_write(const Point* points, int* codes, std::size_t count) {
  if (__builtin_cpu_supports("avx512f") &&
      (reinterpret_cast<std::uintptr_t>(codes) & 63U) == 0) {  // NOLINT
    stream_avx512(points, codes, count);
    return;
  }
  for (std::size_t i = 0; i < count; ++i) {
    // NOLINTNEXTLINE(cppcoreguidelines-pro-bounds-pointer-arithmetic)
    codes[i] = std::bit_cast<int>(points[i].x) ^ std::bit_cast<int>(points[i].y);
  }
}

}  // namespace plane::peers
