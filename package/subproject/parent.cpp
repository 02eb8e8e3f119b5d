/*
 * Classifies a point when WITH_PLANE is defined; otherwise it simply succeeds without the header.
 */
#if defined(WITH_PLANE)
#include <geometry/point.hpp>

int main() { return plane::Point{-2.0F, -3.0F}.quadrant() == 3 ? 0 : 1; }
#else
int main() { return 0; }
#endif
