// The RVV hand kernel.
// Included by benchmark/hand_kernels.hpp.
#ifndef PLANE_BENCHMARK_HAND_RVV_HPP_
#define PLANE_BENCHMARK_HAND_RVV_HPP_

#include <riscv_vector.h>

namespace plane::hand {

// NOLINTBEGIN(cppcoreguidelines-pro-type-reinterpret-cast,cppcoreguidelines-pro-bounds-pointer-arithmetic,readability-magic-numbers,cppcoreguidelines-avoid-magic-numbers)

// As many points at a time as four vector registers hold, their pairs taken
// apart by a segment load; less 2, twice a coordinate's bits are at least
// 0xFF000000 for 0 and NaN alone; the tests are mask registers and the
// select a masked add.
inline void rvv(const Point* points, int* codes, std::size_t count) {
  const auto* in = reinterpret_cast<const unsigned int*>(&points->x);
  auto* out = reinterpret_cast<unsigned int*>(codes);
  for (std::size_t vl = 0; count > 0; count -= vl, in += 2 * vl, out += vl) {
    vl = __riscv_vsetvl_e32m4(count);
    const vuint32m4x2_t pairs = __riscv_vlseg2e32_v_u32m4x2(in, vl);
    const vuint32m4_t x = __riscv_vget_v_u32m4x2_u32m4(pairs, 0);
    const vuint32m4_t y = __riscv_vget_v_u32m4x2_u32m4(pairs, 1);
    const vuint32m4_t x_less = __riscv_vsub_vx_u32m4(__riscv_vsll_vx_u32m4(x, 1, vl), 2, vl);
    const vuint32m4_t y_less = __riscv_vsub_vx_u32m4(__riscv_vsll_vx_u32m4(y, 1, vl), 2, vl);
    const vbool8_t in_quadrant =
        __riscv_vmsltu_vx_u32m4_b8(__riscv_vmaxu_vv_u32m4(x_less, y_less, vl), 0xFF000000U, vl);
    const vbool8_t origin =
        __riscv_vmseq_vx_u32m4_b8(__riscv_vminu_vv_u32m4(x_less, y_less, vl), 0xFFFFFFFEU, vl);
    const vuint32m4_t signs =
        __riscv_vadd_vv_u32m4(__riscv_vsrl_vx_u32m4(__riscv_vxor_vv_u32m4(x, y, vl), 31, vl),
                              __riscv_vsll_vx_u32m4(__riscv_vsrl_vx_u32m4(y, 31, vl), 1, vl), vl);
    const vuint32m4_t axis = __riscv_vmerge_vxm_u32m4(__riscv_vmv_v_x_u32m4(5, vl), 0, origin, vl);
    __riscv_vse32_v_u32m4(out, __riscv_vadd_vx_u32m4_mu(in_quadrant, axis, signs, 1, vl), vl);
  }
}

// NOLINTEND(cppcoreguidelines-pro-type-reinterpret-cast,cppcoreguidelines-pro-bounds-pointer-arithmetic,readability-magic-numbers,cppcoreguidelines-avoid-magic-numbers)

}  // namespace plane::hand

#endif  // PLANE_BENCHMARK_HAND_RVV_HPP_
