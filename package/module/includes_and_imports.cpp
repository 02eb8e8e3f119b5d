/*
 * Uses Point where the header and the module meet in one unit.
 */
#include <geometry/point.hpp>
import plane;

int main() { return plane::Point{3.0F, -4.0F}.quadrant() == 4 ? 0 : 1; }
