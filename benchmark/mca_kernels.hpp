// The kernels that point_mca.py weighs, each classifying count points from
// points into codes, with C names that it finds in the assembly.
#ifndef PLANE_BENCHMARK_MCA_KERNELS_HPP_
#define PLANE_BENCHMARK_MCA_KERNELS_HPP_

#include <cstddef>

#include "geometry/point.hpp"

extern "C" {
void kernel_quadrants(const plane::Point* points, int* codes, std::size_t count);
void kernel_loop(const plane::Point* points, int* codes, std::size_t count);
void kernel_hand(const plane::Point* points, int* codes, std::size_t count);
}

#endif  // PLANE_BENCHMARK_MCA_KERNELS_HPP_
