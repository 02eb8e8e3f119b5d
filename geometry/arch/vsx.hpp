// The batch classification with VSX on little-endian POWER8 and later:
// POWER8's path, and POWER9's, which each call of at least four vectors runs
// where the processor has it and the unit's flags do not already promise it,
// as Linux's auxiliary vector tells once. Included by geometry/point.hpp.
#ifndef PLANE_GEOMETRY_ARCH_VSX_HPP_
#define PLANE_GEOMETRY_ARCH_VSX_HPP_

// POWER9's path on POWER8 is compiled with a target attribute, which GCC
// cannot yet put in a module (GCC 14 stops with an internal error): there
// the flags alone choose.
// NOLINTBEGIN(cppcoreguidelines-macro-usage)
#if !defined(_ARCH_PWR9) && defined(__linux__) && \
    !(defined(__GNUC__) && !defined(__clang__) && defined(__cpp_modules))
#define PLANE_VSX_CHOOSES 1
#endif
#if defined(_ARCH_PWR10)
#define PLANE_BATCH_LEVEL vsx_power10
#elif defined(_ARCH_PWR9)
#define PLANE_BATCH_LEVEL vsx_power9
#elif defined(PLANE_VSX_CHOOSES)
#define PLANE_BATCH_LEVEL vsx_power8
#else
#define PLANE_BATCH_LEVEL vsx_power8_fixed
#endif
// NOLINTEND(cppcoreguidelines-macro-usage)

#include "scalar.hpp"

#if defined(PLANE_VSX_CHOOSES)
#include <sys/auxv.h>
#endif

// C++14 has no nested namespace definitions.
namespace plane {  // NOLINT(modernize-concat-nested-namespaces)
inline namespace PLANE_BATCH_LEVEL {
namespace batch {  // NOLINT(modernize-concat-nested-namespaces)
namespace vsx {
using Bits = unsigned int __attribute__((vector_size(16)));
using Ints = int __attribute__((vector_size(16)));
constexpr detail::Offset kPoints = 4;
}  // namespace vsx
}  // namespace batch
}  // namespace PLANE_BATCH_LEVEL
}  // namespace plane

// NOLINTBEGIN(cppcoreguidelines-macro-usage)
#if !defined(_ARCH_PWR9)
#define PLANE_VSX_PATH power8
#define PLANE_VSX_POWER9 0
#define PLANE_VSX_TARGET
#include "vsx_path.hpp"
#undef PLANE_VSX_PATH
#undef PLANE_VSX_POWER9
#undef PLANE_VSX_TARGET
#endif
#if defined(_ARCH_PWR9) || defined(PLANE_VSX_CHOOSES)
#define PLANE_VSX_PATH power9
#define PLANE_VSX_POWER9 1
#if defined(_ARCH_PWR9)
#define PLANE_VSX_TARGET
#elif defined(__clang__)
#define PLANE_VSX_TARGET __attribute__((target("arch=pwr9")))
#else
#define PLANE_VSX_TARGET __attribute__((target("cpu=power9")))
#endif
#include "vsx_path.hpp"
#undef PLANE_VSX_PATH
#undef PLANE_VSX_POWER9
#undef PLANE_VSX_TARGET
#endif
// NOLINTEND(cppcoreguidelines-macro-usage)

namespace plane {  // NOLINT(modernize-concat-nested-namespaces)
inline namespace PLANE_BATCH_LEVEL {
namespace batch {  // NOLINT(modernize-concat-nested-namespaces)
namespace vsx {

#if defined(PLANE_VSX_CHOOSES)
// 2 where the processor has POWER9's instructions (ISA 3.0: AT_HWCAP2's
// PPC_FEATURE2_ARCH_3_00), 1 where it has POWER8's alone. Asked once, by
// choose().
inline int probe() noexcept {
  constexpr unsigned long kArch300 = 0x00800000UL;
  return (getauxval(AT_HWCAP2) & kArch300) != 0U ? 2 : 1;
}

// Whether the run-time choice takes POWER9's path: the processor has it
// and no cap keeps to POWER8's.
inline bool has_power9() noexcept { return chosen<probe>() == 2; }
#endif

// The name of the path that a batch of four vectors or more runs.
inline const char* path() noexcept {
#if defined(_ARCH_PWR9)
  return "power9";
#elif defined(PLANE_VSX_CHOOSES)
  return has_power9() ? "power9" : "power8";
#else
  return "power8";
#endif
}

// The name of each path that the run-time choice takes, from level 1 up.
inline const char* name_of_level(int level) noexcept { return level == 2 ? "power9" : "power8"; }

// Caps the run-time choice at the path named widest ("power8" keeps to
// POWER8's), or lifts the cap where widest is null; false, and nothing
// changed, where it names no path.
inline bool cap(const char* widest) noexcept { return cap_at_name(widest, name_of_level, 2); }

// Writes the codes of [first, last) from out on; returns their end.
inline int* quadrants(const Point* first, const Point* last, int* out) noexcept {
#if defined(_ARCH_PWR9)
  return power9::quadrants(first, last, out);
#else
#if defined(PLANE_VSX_CHOOSES)
  if (last - first >= 4 * kPoints && has_power9()) {
    return power9::quadrants(first, last, out);
  }
#endif
  return power8::quadrants(first, last, out);
#endif
}

}  // namespace vsx
}  // namespace batch
}  // namespace PLANE_BATCH_LEVEL
}  // namespace plane

#undef PLANE_VSX_CHOOSES

#endif  // PLANE_GEOMETRY_ARCH_VSX_HPP_
