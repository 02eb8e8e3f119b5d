/*
 * Uses Point and quadrants through the module alone, in constant evaluation and at run time.
 */
import plane;

static_assert(plane::Point{-1.0F, 2.0F}.quadrant() == 2);

int main() {
  const plane::Point points[] = {{1.0F, 1.0F}, {-1.0F, -1.0F}, {0.0F, 3.0F}, {}};
  int codes[4] = {};
  plane::quadrants(points, points + 4, codes);
  return codes[0] == 1 && codes[1] == 3 && codes[2] == 5 && codes[3] == 0 ? 0 : 1;
}
