// The xsimd kernel for the instruction set PLANE_XSIMD_ARCH names, built
// with that set's flags.
// xsimd's complex loads and GCC 12's AVX-512 shift intrinsics start from a
// vector left undefined, which GCC then warns of where they inline.
#if defined(__GNUC__) && !defined(__clang__)
#pragma GCC diagnostic ignored "-Wmaybe-uninitialized"
#endif

#include <complex>
#include <cstddef>
#include <cstdint>

#include "benchmark/peers/xsimd.hpp"

namespace plane::peers {

namespace {

// A float vector's bits as ints: xsimd 10 names the cast by the lanes'
// type, xsimd 8 by the vector's.
template <class Arch>
xsimd::batch<std::int32_t, Arch> bits_of(const xsimd::batch<float, Arch>& v) noexcept {
#if XSIMD_VERSION_MAJOR >= 10
  return xsimd::bitwise_cast<std::int32_t>(v);
#else
  return xsimd::bitwise_cast<xsimd::batch<std::int32_t, Arch> >(v);
#endif
}

}  // namespace

// The same integer tests on each coordinate's bits as plane's, the points
// loaded as complex numbers, which xsimd takes apart into the real and
// imaginary parts' vectors (its one de-interleaving load), and the loop
// over Point::quadrant for the points fewer than a vector.
template <class Arch>
void XsimdQuadrants::operator()(Arch /*unused*/, const Point* points, int* codes,
                                std::size_t count) const {
  using Ints = xsimd::batch<std::int32_t, Arch>;
  using Pairs = xsimd::batch<std::complex<float>, Arch>;
  constexpr std::size_t kLanes = Ints::size;
  const Ints to_signed(0x7FFFFFFE);
  const Ints last_in_quadrant(0x7EFFFFFE);
  // NOLINTBEGIN(cppcoreguidelines-pro-bounds-pointer-arithmetic,cppcoreguidelines-pro-type-reinterpret-cast)
  const auto* pairs = reinterpret_cast<const std::complex<float>*>(points);
  std::size_t i = 0;
  for (; i + kLanes <= count; i += kLanes) {
    const Pairs both = Pairs::load_unaligned(pairs + i);
    const Ints x = bits_of(both.real());
    const Ints y = bits_of(both.imag());
    const Ints x_magnitude = x + x;
    const Ints y_magnitude = y + y;
    const auto off =
        xsimd::max(x_magnitude + to_signed, y_magnitude + to_signed) > last_in_quadrant;
    const Ints signs = ((y >> 31) & Ints(3)) ^ ((x >> 31) & Ints(1));
    const Ints origin_or_axis =
        xsimd::select((x_magnitude | y_magnitude) != Ints(0), Ints(5), Ints(0));
    xsimd::select(off, origin_or_axis, signs + Ints(1)).store_unaligned(codes + i);
  }
  for (; i < count; ++i) {
    codes[i] = points[i].quadrant();
  }
  // NOLINTEND(cppcoreguidelines-pro-bounds-pointer-arithmetic,cppcoreguidelines-pro-type-reinterpret-cast)
}

PLANE_XSIMD_INSTANTIATION(xsimd::PLANE_XSIMD_ARCH);

}  // namespace plane::peers
