// The other unit of that program, built for the architecture's baseline,
// which classifies the position table with quadrants itself: its call must
// run its own copy, never the x86-64-v4 unit's, so that it runs on a
// processor without AVX-512 (or AVX). Exits 1 on a wrong code.
#include <cstddef>
#include <iostream>
#include <iterator>
#include <vector>

#include "geometry/point.hpp"
#include "point_cases.hpp"

int* classify_wide(const plane::Point* first, const plane::Point* last, int* out);

int main() {
  // Kept, so that the wide unit's copy is in the program.
  int* (*const volatile wide)(const plane::Point*, const plane::Point*, int*) = classify_wide;
  static_cast<void>(wide);
  // Enough copies of the rows for every path to take part.
  constexpr std::size_t kCopies = 8;
  std::vector<plane::Point> points;
  std::vector<int> expected;
  for (std::size_t copy = 0; copy < kCopies; ++copy) {
    for (const plane_cases::PointCase& row : plane_cases::kPointCases) {
      points.emplace_back(row.x, row.y);
      expected.push_back(row.code);
    }
  }
  std::vector<int> codes(points.size());
  plane::quadrants(points.data(),
                   std::next(points.data(), static_cast<std::ptrdiff_t>(points.size())),
                   codes.data());
  if (codes != expected) {
    std::cout << "the baseline unit's quadrants gave wrong codes\n";
    return 1;
  }
  std::cout << points.size() << " points: the table's codes\n";
  return 0;
}
