// xsimd's run-time dispatch over the kernel's instantiations.
#include "benchmark/peers/xsimd.hpp"

#include "benchmark/peers/peers.hpp"

namespace plane::peers {

void xsimd_dynamic(const Point* points, int* codes, std::size_t count) {
  static auto dispatched = xsimd::dispatch<XsimdArchitectures>(XsimdQuadrants{});
  dispatched(points, codes, count);
}

}  // namespace plane::peers
