// The hand kernel in the vector language of z/Architecture (-mzvector).
// Included by benchmark/hand_kernels.hpp.
#ifndef PLANE_BENCHMARK_HAND_ZVECTOR_HPP_
#define PLANE_BENCHMARK_HAND_ZVECTOR_HPP_

#include <vecintrin.h>

#include "benchmark/hand/vector_pairs.hpp"

namespace plane::hand {

// NOLINTBEGIN(cppcoreguidelines-pro-type-reinterpret-cast,cppcoreguidelines-pro-bounds-pointer-arithmetic,readability-magic-numbers,cppcoreguidelines-avoid-magic-numbers)

// Eight points at a time, as two vectors of four, in the vector language
// of z/Architecture (-mzvector). One range compare tells whether a
// coordinate's bits are those of a number that is neither zero nor NaN,
// another whether x | y is either zero; the quadrant is 1 + ((y's sign mask
// & 3) ^ x's sign).
inline __vector unsigned int zvector_codes(__vector unsigned int low, __vector unsigned int high) {
  const Coordinates split = coordinates_of(low, high);
  const __vector unsigned int x = split.x;
  const __vector unsigned int y = split.y;
  const __vector unsigned int numbers = {1U, 0x7F800000U, 0x80000001U, 0xFF800000U};
  const __vector unsigned int zeros = {0U, 0U, 0x80000000U, 0x80000000U};
  const __vector unsigned int within = {0xA0000000U, 0xC0000000U, 0xA0000000U, 0xC0000000U};
  const __vector __bool int in_quadrant =
      vec_cmprg(x, numbers, within) & vec_cmprg(y, numbers, within);
  const __vector __bool int origin = vec_cmprg(x | y, zeros, within);
  const __vector unsigned int signs =
      ((reinterpret_cast<__vector unsigned int>(reinterpret_cast<__vector signed int>(y) >> 31) &
        3U) ^
       (x >> 31)) +
      1U;
  return vec_sel(vec_andc(vec_splats(5U), reinterpret_cast<__vector unsigned int>(origin)), signs,
                 in_quadrant);
}

inline void zvector(const Point* points, int* codes, std::size_t count) {
  std::size_t i = 0;
  for (; i + 8 <= count; i += 8) {
    const auto* in = reinterpret_cast<const unsigned int*>(&points[i].x);
    const __vector unsigned int first = zvector_codes(vec_xl(0, in), vec_xl(16, in));
    const __vector unsigned int second = zvector_codes(vec_xl(32, in), vec_xl(48, in));
    // GCC 12 takes the pointer that vec_xst stores through for unused.
    std::memcpy(codes + i, &first, sizeof first);
    std::memcpy(codes + i + 4, &second, sizeof second);
  }
  tail(points, codes, i, count);
}

// NOLINTEND(cppcoreguidelines-pro-type-reinterpret-cast,cppcoreguidelines-pro-bounds-pointer-arithmetic,readability-magic-numbers,cppcoreguidelines-avoid-magic-numbers)

}  // namespace plane::hand

#endif  // PLANE_BENCHMARK_HAND_ZVECTOR_HPP_
