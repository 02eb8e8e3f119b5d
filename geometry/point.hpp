// A point in the Cartesian plane, held as two single-precision coordinates,
// the classification of where it lies, and of a batch of points at once.
// Needs C++14 or later, and a compiler with __builtin_bit_cast.
#ifndef PLANE_GEOMETRY_POINT_HPP_
#define PLANE_GEOMETRY_POINT_HPP_

// The version of plane this header is, as a number a consumer can test:
// 10000 * major + 100 * minor + patch (1.0.0 is 10000).
#define PLANE_VERSION 10000  // NOLINT(cppcoreguidelines-macro-usage)

#if defined(_MSVC_LANG)
#define PLANE_CPLUSPLUS _MSVC_LANG
#else
#define PLANE_CPLUSPLUS __cplusplus
#endif

#if PLANE_CPLUSPLUS < 201402L
#error "geometry/point.hpp needs C++14 or later"
#endif

#if PLANE_CPLUSPLUS >= 201703L
#define PLANE_NODISCARD [[nodiscard]]
#elif defined(__GNUC__)
#define PLANE_NODISCARD __attribute__((warn_unused_result))
#else
#define PLANE_NODISCARD
#endif

// quadrant reads a float's bits, in a constant expression too, with
// __builtin_bit_cast: GCC 11, Clang 9, MSVC 19.28 (Visual Studio 2019
// 16.8) and later have it, as every compiler of Debian 12 and 13 does.
#if defined(__has_builtin)
#if __has_builtin(__builtin_bit_cast)
#define PLANE_HAS_BUILTIN_BIT_CAST 1  // NOLINT(cppcoreguidelines-macro-usage)
#endif
#elif defined(_MSC_VER) && _MSC_VER >= 1928
#define PLANE_HAS_BUILTIN_BIT_CAST 1  // NOLINT(cppcoreguidelines-macro-usage)
#endif
#if !defined(PLANE_HAS_BUILTIN_BIT_CAST)
#error "geometry/point.hpp needs __builtin_bit_cast: GCC 11, Clang 9, MSVC 19.28 or later"
#endif

namespace plane {
namespace detail {

static_assert(sizeof(unsigned int) == sizeof(float) && sizeof(int) == sizeof(float),
              "a float's bits are read as an unsigned int");

// The classification reads a coordinate's bits with integer operations
// only, so that no floating-point mode or flag takes part. Its magnitude
// shifted out of the sign is 0 for either zero, 2 to 0xFF000000 from the
// smallest subnormal to infinity, and above that for a NaN; offset by
// kToSigned, that range is the ints from INT_MIN to kLastInQuadrant, so one
// signed comparison tells a coordinate that lies off every quadrant. Class
// members, not constants of the namespace, so that they have the linkage
// of the functions that read them: a module may export those functions
// with the header included in its purview.
struct Offsets {
  static constexpr unsigned int kToSigned = 0x7FFFFFFEU;
  static constexpr int kLastInQuadrant = 0x7EFFFFFE;
};

// The position code of the point whose coordinates have the bits x and y.
constexpr int quadrant_of_bits(unsigned int x, unsigned int y) noexcept {
  const unsigned int x_magnitude = x << 1U;
  const unsigned int y_magnitude = y << 1U;
  const int in_no_quadrant = static_cast<int>(static_cast<int>(x_magnitude + Offsets::kToSigned) >
                                              Offsets::kLastInQuadrant) |
                             static_cast<int>(static_cast<int>(y_magnitude + Offsets::kToSigned) >
                                              Offsets::kLastInQuadrant);
  // 1 + (x's sign ^ 3 * y's sign): 1 to 4, with the sign as 0 or 1.
  const int from_the_signs = ((static_cast<int>(y) >> 31) & 3) ^ static_cast<int>(x >> 31U);
  const int origin_or_axis = (x_magnitude | y_magnitude) == 0U ? 0 : 5;
  return in_no_quadrant != 0 ? origin_or_axis : from_the_signs + 1;
}

}  // namespace detail

struct Point {
  float x = 0.0F;
  float y = 0.0F;

  // The origin.
  constexpr Point() noexcept = default;

  // The point (x_value, 0), on the x axis.
  constexpr explicit Point(float x_value) noexcept : x(x_value) {}

  constexpr Point(float x_value, float y_value) noexcept : x(x_value), y(y_value) {}

  // Returns where the point lies: 0 at the origin, 1 to 4 in the first to the
  // fourth quadrant, 5 on an axis away from the origin. Each coordinate is
  // compared with 0 exactly: -0 counts as 0, a subnormal by its sign, an
  // infinity by its sign, and a NaN coordinate gives 5. The same under every
  // compiler flag (fast-math too) and floating-point mode (flush-to-zero
  // too), and no input raises a floating-point exception.
  PLANE_NODISCARD constexpr int quadrant() const noexcept {
    return detail::quadrant_of_bits(__builtin_bit_cast(unsigned int, x),
                                    __builtin_bit_cast(unsigned int, y));
  }
};

namespace detail {
// A count of points, as the difference of two pointers to them is.
using Offset = decltype(static_cast<const Point*>(nullptr) - static_cast<const Point*>(nullptr));

// What the run-time choice of a batch's path keeps: the widest path of this
// processor (0 until asked), the cap that cap_quadrants set (0 for none),
// the path chosen from the two (0 until chosen again), and on x86 the
// batch from which codes are streamed past the caches (0 until asked).
// Data alone, with no code, so that units built for different instruction
// sets share it without sharing any of each other's code; a class
// template's members, so that C++14 has one of each in the program.
// NOLINTBEGIN(cppcoreguidelines-avoid-non-const-global-variables)
template <typename Unused = void>
struct Choice {
  static int known;
  static int cap;
  static int chosen;
  static long long stream_from;
};
template <typename Unused>
int Choice<Unused>::known = 0;
template <typename Unused>
int Choice<Unused>::cap = 0;
template <typename Unused>
int Choice<Unused>::chosen = 0;
template <typename Unused>
long long Choice<Unused>::stream_from = 0;
// NOLINTEND(cppcoreguidelines-avoid-non-const-global-variables)

// Whether the strings a and b are the same.
constexpr bool same_name(const char* a, const char* b) noexcept {
  // NOLINTBEGIN(cppcoreguidelines-pro-bounds-pointer-arithmetic)
  for (; *a != '\0' && *a == *b; ++a, ++b) {
  }
  return *a == *b;
  // NOLINTEND(cppcoreguidelines-pro-bounds-pointer-arithmetic)
}
}  // namespace detail

}  // namespace plane

// The batch classification, one file for each instruction set in
// geometry/arch/, each with the same names: the file of the target's vector
// unit, with GCC's and Clang's vectors, or the loop over quadrant, which
// the compiler vectorizes where it can. Each file names the level of its
// instruction set that the unit is compiled for (PLANE_BATCH_LEVEL), and
// keeps its functions in an inline namespace of that name, so that units
// compiled for different levels never share a copy.
#if (defined(__GNUC__) || defined(__clang__)) && defined(__has_builtin)
#if __has_builtin(__builtin_shufflevector)
#define PLANE_HAS_VECTORS 1  // NOLINT(cppcoreguidelines-macro-usage)
#endif
#endif
#if defined(PLANE_HAS_VECTORS) && (defined(__x86_64__) || defined(__i386__))
#include "arch/x86.hpp"
#define PLANE_BATCH x86  // NOLINT(cppcoreguidelines-macro-usage)
#elif defined(PLANE_HAS_VECTORS) && defined(__aarch64__) && defined(__ARM_NEON) && \
    !defined(__AARCH64EB__)
#include "arch/neon.hpp"
#define PLANE_BATCH neon  // NOLINT(cppcoreguidelines-macro-usage)
#elif defined(PLANE_HAS_VECTORS) && defined(__VSX__) && defined(_ARCH_PWR8) && \
    defined(__LITTLE_ENDIAN__)
#include "arch/vsx.hpp"
#define PLANE_BATCH vsx  // NOLINT(cppcoreguidelines-macro-usage)
#elif defined(PLANE_HAS_VECTORS) && defined(__s390x__) && defined(__VX__)
#include "arch/zvector.hpp"
#define PLANE_BATCH zvector  // NOLINT(cppcoreguidelines-macro-usage)
#elif defined(PLANE_HAS_VECTORS) && defined(__wasm_simd128__)
#include "arch/simd128.hpp"
#define PLANE_BATCH simd128  // NOLINT(cppcoreguidelines-macro-usage)
#elif defined(__riscv_v_intrinsic) && defined(__riscv_v_elen) && defined(__riscv_vector) && \
    __riscv_v_intrinsic >= 12000 && __riscv_v_elen >= 64
#include "arch/rvv.hpp"
#define PLANE_BATCH rvv  // NOLINT(cppcoreguidelines-macro-usage)
#else
#include "arch/scalar.hpp"
#define PLANE_BATCH scalar  // NOLINT(cppcoreguidelines-macro-usage)
#endif

#if defined(__GNUC__) || defined(__clang__)
#define PLANE_ALWAYS_INLINE __attribute__((always_inline))  // NOLINT(cppcoreguidelines-macro-usage)
#else
#define PLANE_ALWAYS_INLINE
#endif

// C++14 has no nested namespace definitions.
namespace plane {  // NOLINT(modernize-concat-nested-namespaces)
inline namespace PLANE_BATCH_LEVEL {

// Writes the code of each point of [first, last), as quadrant() gives it, to
// the ints from out on, and returns the end of what it wrote. out must have
// room for last - first ints; neither pointer needs any alignment. Classifies
// as many points at once as the widest vector instructions that both the
// processor and the operating system support, of those the header has a
// path for: on x86 chosen once, at the first call that is long enough, where
// the unit's flags do not already promise the widest. Inlined always, where
// the compiler can, so that a short batch pays no call.
PLANE_ALWAYS_INLINE inline int* quadrants(const Point* first, const Point* last,
                                          int* out) noexcept {
  return batch::PLANE_BATCH::quadrants(first, last, out);
}

// The name of the path that quadrants runs for a batch long enough to be
// worth the run-time choice, in this unit: on x86 "avx512", "avx2", "sse2"
// or "scalar"; "power9" or "power8"; "neon", "zvector", "rvv", "simd128";
// "scalar" for the loop over quadrant. Asks the processor, where the choice
// does, as the first such batch would.
PLANE_NODISCARD inline const char* quadrants_path() noexcept { return batch::PLANE_BATCH::path(); }

// Caps the run-time choice of every unit of the program: from then on,
// quadrants runs no path wider than the one named widest (a name that
// quadrants_path gives on this architecture), though never one narrower
// than the unit's flags promise, whose code is compiled in. A null widest
// lifts the cap. Returns false, and changes nothing, where widest names no
// path of this architecture. Safe to call from any thread; a batch running
// at the time takes the old cap or the new.
inline bool cap_quadrants(const char* widest) noexcept { return batch::PLANE_BATCH::cap(widest); }

}  // namespace PLANE_BATCH_LEVEL
}  // namespace plane

#undef PLANE_BATCH
#undef PLANE_BATCH_LEVEL
#undef PLANE_HAS_VECTORS
#undef PLANE_ALWAYS_INLINE
#undef PLANE_HAS_BUILTIN_BIT_CAST
#undef PLANE_NODISCARD
#undef PLANE_CPLUSPLUS

#endif  // PLANE_GEOMETRY_POINT_HPP_
