#include <geometry/point.hpp>

static_assert(plane::Point{-1.0F, 2.0F}.quadrant() == 2);

int main() {
  const plane::Point fourth{3.0F, -4.0F};
  return fourth.quadrant() == 4 && plane::Point{}.quadrant() == 0 ? 0 : 1;
}
