// plane's classification as an xsimd kernel, one instantiation for each
// instruction set its dispatch chooses among, as xsimd's dispatch asks:
// each is built in a unit of its own with that set's flags.
#ifndef PLANE_BENCHMARK_PEERS_XSIMD_HPP_
#define PLANE_BENCHMARK_PEERS_XSIMD_HPP_

#include <cstddef>
#include <cstdint>
#include <xsimd/xsimd.hpp>

#include "geometry/point.hpp"

namespace plane::peers {

// The instruction sets of the dispatch, widest first.
using XsimdArchitectures = xsimd::arch_list<xsimd::avx512f, xsimd::avx2, xsimd::sse2>;

struct XsimdQuadrants {
  // Writes the code of points[0, count) to codes[0, count) with Arch's
  // vectors; defined where each instantiation is built, with Arch's flags,
  // so that no unit of another instruction set inlines it.
  template <class Arch>
  void operator()(Arch /*unused*/, const Point* points, int* codes, std::size_t count) const;
};

#define PLANE_XSIMD_INSTANTIATION(arch)                                                 \
  template void XsimdQuadrants::operator()<arch>(arch, const Point*, int*, std::size_t) \
      const  // NOLINT(cppcoreguidelines-macro-usage)

extern PLANE_XSIMD_INSTANTIATION(xsimd::avx512f);
extern PLANE_XSIMD_INSTANTIATION(xsimd::avx2);
extern PLANE_XSIMD_INSTANTIATION(xsimd::sse2);

}  // namespace plane::peers

#endif  // PLANE_BENCHMARK_PEERS_XSIMD_HPP_
