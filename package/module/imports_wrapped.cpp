/*
 * Reaches plane::Point by importing wrapped alone, and classifies one point.
 */
import wrapped;

int main() { return plane::Point{-2.0F, 5.0F}.quadrant() == 2 ? 0 : 1; }
