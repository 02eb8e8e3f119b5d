// The batch classification with RISC-V's vectors (RVV 1.0, through the
// intrinsics that GCC 14, Clang 17 and later have), whose length the
// processor chooses. Included by geometry/point.hpp.
#ifndef PLANE_GEOMETRY_ARCH_RVV_HPP_
#define PLANE_GEOMETRY_ARCH_RVV_HPP_

#include <riscv_vector.h>

#define PLANE_BATCH_LEVEL rvv  // NOLINT(cppcoreguidelines-macro-usage)

#include "scalar.hpp"

// C++14 has no nested namespace definitions.
namespace plane {  // NOLINT(modernize-concat-nested-namespaces)
inline namespace PLANE_BATCH_LEVEL {
namespace batch {  // NOLINT(modernize-concat-nested-namespaces)
namespace rvv {

// Classifies the points of [first, first + count) as many at once as eight
// vector registers hold pairs, so four hold their x, y or codes. Loaded as
// 32-bit elements, so that a pair needs no more alignment than a float, and
// read as 64-bit ones, whose halves x and y narrowing shifts take apart.
// Less 2, twice a coordinate's bits are at least 0xFF000000 for 0 and NaN
// alone, unsigned; the quadrant is 1 + (x's sign ^ y's sign) + 2 * y's
// sign; the tests are mask registers, and the select a masked add.
inline void quadrants_of_vectors(const Point* first, size_t count, int* out) noexcept {
  // NOLINTBEGIN(cppcoreguidelines-pro-bounds-pointer-arithmetic,readability-magic-numbers,cppcoreguidelines-avoid-magic-numbers)
  const auto* bits = static_cast<const unsigned int*>(static_cast<const void*>(first));
  auto* codes = static_cast<unsigned int*>(static_cast<void*>(out));
  for (size_t vl = 0; count > 0; count -= vl, bits += 2 * vl, codes += vl) {
    vl = __riscv_vsetvl_e32m4(count);
    const vuint64m8_t pairs =
        __riscv_vreinterpret_v_u32m8_u64m8(__riscv_vle32_v_u32m8(bits, 2 * vl));
    const vuint32m4_t x = __riscv_vnsrl_wx_u32m4(pairs, 0, vl);
    const vuint32m4_t y = __riscv_vnsrl_wx_u32m4(pairs, 32, vl);
    const vuint32m4_t x_less = __riscv_vadd_vx_u32m4(__riscv_vadd_vv_u32m4(x, x, vl), ~1U, vl);
    const vuint32m4_t y_less = __riscv_vadd_vx_u32m4(__riscv_vadd_vv_u32m4(y, y, vl), ~1U, vl);
    const vbool8_t in_quadrant =
        __riscv_vmsltu_vx_u32m4_b8(__riscv_vmaxu_vv_u32m4(x_less, y_less, vl), 0xFF000000U, vl);
    const vbool8_t origin =
        __riscv_vmseq_vx_u32m4_b8(__riscv_vminu_vv_u32m4(x_less, y_less, vl), ~1U, vl);
    const vuint32m4_t signs =
        __riscv_vmacc_vx_u32m4(__riscv_vsrl_vx_u32m4(__riscv_vxor_vv_u32m4(x, y, vl), 31, vl), 2U,
                               __riscv_vsrl_vx_u32m4(y, 31, vl), vl);
    const vuint32m4_t origin_or_axis =
        __riscv_vmerge_vxm_u32m4(__riscv_vmv_v_x_u32m4(5U, vl), 0U, origin, vl);
    __riscv_vse32_v_u32m4(codes,
                          __riscv_vadd_vx_u32m4_mu(in_quadrant, origin_or_axis, signs, 1U, vl), vl);
  }
  // NOLINTEND(cppcoreguidelines-pro-bounds-pointer-arithmetic,readability-magic-numbers,cppcoreguidelines-avoid-magic-numbers)
}

// Writes the codes of [first, last) from out on; returns their end.
inline int* quadrants(const Point* first, const Point* last, int* out) noexcept {
  // NOLINTBEGIN(cppcoreguidelines-pro-bounds-pointer-arithmetic)
  const auto count = static_cast<size_t>(last - first);
  quadrants_of_vectors(first, count, out);
  return out + count;
  // NOLINTEND(cppcoreguidelines-pro-bounds-pointer-arithmetic)
}

// The name of the path, as quadrants_path gives it; the cap it takes.
inline const char* path() noexcept { return "rvv"; }
inline bool cap(const char* widest) noexcept { return takes_cap(widest, path()); }

}  // namespace rvv
}  // namespace batch
}  // namespace PLANE_BATCH_LEVEL
}  // namespace plane

#endif  // PLANE_GEOMETRY_ARCH_RVV_HPP_
