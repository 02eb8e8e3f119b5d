// The classifications that a user would pick instead of plane's, each of
// the same codes, written with the libraries and the compiler features a
// baseline build can use: Highway's kernel with its run-time dispatch and
// as the unit's flags fix it, xsimd's kernel with its dispatch, a loop over
// Point::quadrant that GCC clones for each instruction set
// (target_clones), and the floor, a stream that reads a point's 8 bytes and
// writes 4 with non-temporal stores.
#ifndef PLANE_BENCHMARK_PEERS_PEERS_HPP_
#define PLANE_BENCHMARK_PEERS_PEERS_HPP_

#include <cstddef>

#include "geometry/point.hpp"

namespace plane::peers {

// Each writes the code of points[0, count) to codes[0, count).
void highway_dynamic(const Point* points, int* codes, std::size_t count);
void highway_static(const Point* points, int* codes, std::size_t count);
void xsimd_dynamic(const Point* points, int* codes, std::size_t count);
void target_clones(const Point* points, int* codes, std::size_t count);
// Writes points[i].x's bits ^ points[i].y's to codes[i], with non-temporal
// stores where codes is 64-byte aligned: no classification, only the
// traffic of one.
void streamed_read_and_write(const Point* points, int* codes, std::size_t count);

}  // namespace plane::peers

#endif  // PLANE_BENCHMARK_PEERS_PEERS_HPP_
