// The x and y of four points apart, for the VSX and z/Architecture hand
// kernels: their intrinsics header comes first. Included by vsx.hpp and
// zvector.hpp.
#ifndef PLANE_BENCHMARK_HAND_VECTOR_PAIRS_HPP_
#define PLANE_BENCHMARK_HAND_VECTOR_PAIRS_HPP_

namespace plane::hand {

struct Coordinates {
  __vector unsigned int x;
  __vector unsigned int y;
};

// The x and y of four points from two vectors of their x, y pairs: two
// byte permutes, whose bytes VSX and the z vector language number alike.
inline Coordinates coordinates_of(__vector unsigned int low, __vector unsigned int high) {
  const __vector unsigned char evens = {0, 1, 2, 3, 8, 9, 10, 11, 16, 17, 18, 19, 24, 25, 26, 27};
  const __vector unsigned char odds = {4, 5, 6, 7, 12, 13, 14, 15, 20, 21, 22, 23, 28, 29, 30, 31};
  return {vec_perm(low, high, evens), vec_perm(low, high, odds)};
}

}  // namespace plane::hand

#endif  // PLANE_BENCHMARK_HAND_VECTOR_PAIRS_HPP_
