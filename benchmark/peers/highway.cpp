// plane's classification as a Highway kernel: the same integer tests on
// each coordinate's bits, LoadInterleaved2 to take the pairs apart, and the
// loop over Point::quadrant for the points fewer than a vector, as
// Highway's own examples end a batch. Compiled for each target that
// Highway's foreach_target gives, chosen at run time (HWY_DYNAMIC_DISPATCH)
// or as the unit's flags fix it (HWY_STATIC_DISPATCH).
#include <cstddef>
#include <cstdint>

#include "benchmark/peers/peers.hpp"

// Highway's own idiom: the file names itself, and the namespaces of each
// target are its own.
// NOLINTBEGIN(cppcoreguidelines-macro-usage,modernize-concat-nested-namespaces)
#undef HWY_TARGET_INCLUDE
#define HWY_TARGET_INCLUDE "benchmark/peers/highway.cpp"
#include <hwy/foreach_target.h>  // IWYU pragma: keep
#include <hwy/highway.h>

HWY_BEFORE_NAMESPACE();
namespace plane::peers {
namespace HWY_NAMESPACE {
namespace hn = hwy::HWY_NAMESPACE;

void Quadrants(const Point* HWY_RESTRICT points, int32_t* HWY_RESTRICT codes, std::size_t count) {
  const hn::ScalableTag<float> df;
  const hn::RebindToUnsigned<decltype(df)> du;
  const hn::RebindToSigned<decltype(df)> di;
  const std::size_t lanes = hn::Lanes(df);
  const auto to_signed = hn::Set(du, 0x7FFFFFFEU);
  const auto last_in_quadrant = hn::Set(di, 0x7EFFFFFE);
  const auto* xy = reinterpret_cast<const float*>(points);  // NOLINT
  std::size_t i = 0;
  for (; i + lanes <= count; i += lanes) {
    hn::Vec<decltype(df)> x;
    hn::Vec<decltype(df)> y;
    hn::LoadInterleaved2(df, xy + 2 * i, x, y);  // NOLINT
    const auto x_bits = hn::BitCast(du, x);
    const auto y_bits = hn::BitCast(du, y);
    const auto x_magnitude = hn::Add(x_bits, x_bits);
    const auto y_magnitude = hn::Add(y_bits, y_bits);
    const auto off = hn::Gt(hn::Max(hn::BitCast(di, hn::Add(x_magnitude, to_signed)),
                                    hn::BitCast(di, hn::Add(y_magnitude, to_signed))),
                            last_in_quadrant);
    const auto signs = hn::Xor(hn::And(hn::ShiftRight<31>(hn::BitCast(di, y_bits)), hn::Set(di, 3)),
                               hn::BitCast(di, hn::ShiftRight<31>(x_bits)));
    const auto origin_or_axis = hn::IfThenElseZero(
        hn::RebindMask(di, hn::Ne(hn::Or(x_magnitude, y_magnitude), hn::Zero(du))), hn::Set(di, 5));
    hn::StoreU(hn::IfThenElse(off, origin_or_axis, hn::Add(signs, hn::Set(di, 1))), di,
               codes + i);  // NOLINT
  }
  for (; i < count; ++i) {
    codes[i] = points[i].quadrant();  // NOLINT
  }
}

}  // namespace HWY_NAMESPACE
}  // namespace plane::peers
HWY_AFTER_NAMESPACE();

#if HWY_ONCE
namespace plane::peers {

#if PLANE_PEER_HIGHWAY_DYNAMIC
HWY_EXPORT(Quadrants);

void highway_dynamic(const Point* points, int* codes, std::size_t count) {
  HWY_DYNAMIC_DISPATCH(Quadrants)(points, codes, count);
}
#endif

#if PLANE_PEER_HIGHWAY_STATIC
void highway_static(const Point* points, int* codes, std::size_t count) {
  HWY_STATIC_DISPATCH(Quadrants)(points, codes, count);
}
#endif

}  // namespace plane::peers
#endif
// NOLINTEND(cppcoreguidelines-macro-usage,modernize-concat-nested-namespaces)
