// A unit of a program built for x86-64-v4, as a program builds one hot file
// with -march=native, or links a library that did: it classifies with
// quadrants, and is called only where the processor has AVX-512.
#include "geometry/point.hpp"

int* classify_wide(const plane::Point* first, const plane::Point* last, int* out) {
  return plane::quadrants(first, last, out);
}
