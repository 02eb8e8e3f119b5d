// As the package's include folder gives it (CMake, pkg-config, Meson), or
// with the prefix's include folder alone, as a compiler finds it in
// /usr/include.
#if defined(PLANE_INCLUDE_PREFIXED)
#include <plane/geometry/point.hpp>
#else
#include <geometry/point.hpp>
#endif

// The standard the consumer asked for is the one it is built at.
#if defined(EXPECTED_CPLUSPLUS)
static_assert(__cplusplus == EXPECTED_CPLUSPLUS, "the package changed the consumer's standard");
#endif

static_assert(plane::Point{-1.0F, 2.0F}.quadrant() == 2, "(-1, 2) lies in the second quadrant");

int main() {
  const plane::Point fourth{3.0F, -4.0F};
  return fourth.quadrant() == 4 && plane::Point{}.quadrant() == 0 ? 0 : 1;
}
