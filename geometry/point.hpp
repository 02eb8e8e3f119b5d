// A point in the Cartesian plane, held as two single-precision coordinates,
// the classification of where it lies, and of a batch of points at once.
// Needs C++14 or later.
#ifndef PLANE_GEOMETRY_POINT_HPP_
#define PLANE_GEOMETRY_POINT_HPP_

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

#if defined(__has_builtin)
#if __has_builtin(__builtin_bit_cast)
#define PLANE_HAS_BUILTIN_BIT_CAST 1  // NOLINT(cppcoreguidelines-macro-usage)
#endif
#if __has_builtin(__builtin_shufflevector) && __has_builtin(__builtin_bit_cast) && \
    (defined(__GNUC__) || defined(__clang__)) && (defined(__SSE2__) || defined(__ARM_NEON))
// GCC's and Clang's vectors, as wide as the vector instructions that the
// target is compiled for: SSE2, AVX, AVX-512 or NEON.
#if defined(__AVX512F__)
#define PLANE_VECTOR_POINTS 16  // NOLINT(cppcoreguidelines-macro-usage)
#elif defined(__AVX__)
#define PLANE_VECTOR_POINTS 8  // NOLINT(cppcoreguidelines-macro-usage)
#else
#define PLANE_VECTOR_POINTS 4  // NOLINT(cppcoreguidelines-macro-usage)
#endif
#endif
#endif

// The comparisons with 0 below are exact on purpose. clang-cl is Clang
// without __GNUC__, and takes GCC's pragmas.
#if defined(__GNUC__) || defined(__clang__)
#pragma GCC diagnostic push
#pragma GCC diagnostic ignored "-Wfloat-equal"
#endif

namespace plane {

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
  // compared with 0 exactly; -0 counts as 0. A NaN coordinate gives 5, and
  // no input but a signalling NaN raises a floating-point exception. Under
  // -ffinite-math-only a NaN may give any code, and under flush-to-zero a
  // subnormal coordinate may count as 0.
  PLANE_NODISCARD constexpr int quadrant() const noexcept {
    // With neither coordinate 0 nor NaN, the signs alone give the quadrant:
    // 1, plus 1 where they differ, plus 2 below the x axis. Every step is
    // taken for every point, so that a loop over points has no branch and
    // is vectorized.
    const int x_negative = negative(x);
    const int y_negative = negative(y);
    const int from_the_signs = 1 + (x_negative ^ y_negative) + 2 * y_negative;
    const int x_zero = zero(x);
    const int y_zero = zero(y);
    const int in_no_quadrant = x_zero | y_zero | not_a_number(x) | not_a_number(y);
    const int origin_or_axis = (x_zero & y_zero) != 0 ? 0 : 5;
    return in_no_quadrant != 0 ? origin_or_axis : from_the_signs;
  }

 private:
  // Each returns 1 or 0, and raises no floating-point exception on any
  // input but a signalling NaN: the sign is read from the value's bits where
  // a constant expression can read them, as value < 0 is an ordered
  // comparison, which signals on a quiet NaN; == is a quiet one, and so is
  // GCC's and Clang's test for NaN, also under -fsignaling-nans, where
  // value != value is not.
#if defined(PLANE_HAS_BUILTIN_BIT_CAST)
  static_assert(sizeof(unsigned int) == sizeof(float), "a float is read as an unsigned int");
  static constexpr int negative(float value) noexcept {
    return static_cast<int>(__builtin_bit_cast(unsigned int, value) >> 31U);
  }
#else
  static constexpr int negative(float value) noexcept {
    return value == value && value < 0.0F ? 1 : 0;
  }
#endif
  static constexpr int zero(float value) noexcept { return static_cast<int>(value == 0.0F); }
  // Under -ffinite-math-only there is no NaN to test for, and Clang warns
  // of the test.
  static constexpr int not_a_number(float value) noexcept {
#if (defined(__GNUC__) || defined(__clang__)) && \
    !(defined(__FINITE_MATH_ONLY__) && __FINITE_MATH_ONLY__)
    return static_cast<int>(__builtin_isnan(value));
#else
    return static_cast<int>(value != value);
#endif
  }
};

#if defined(PLANE_VECTOR_POINTS)
namespace detail {

// NOLINTBEGIN(cppcoreguidelines-pro-bounds-pointer-arithmetic,readability-magic-numbers,cppcoreguidelines-avoid-magic-numbers)
using Floats = float __attribute__((vector_size(PLANE_VECTOR_POINTS * sizeof(float))));
using Ints = int __attribute__((vector_size(PLANE_VECTOR_POINTS * sizeof(int))));

// The codes of PLANE_VECTOR_POINTS points, as quadrant() gives them, with
// its tests made on whole vectors: each mask is -1 where it holds. == and
// != are quiet comparisons, so that a quiet NaN raises no exception.
inline Ints quadrants_of(Floats x, Floats y) noexcept {
  const Floats zero = {};
  const Ints x_negative = __builtin_bit_cast(Ints, x) >> 31;
  const Ints y_negative = __builtin_bit_cast(Ints, y) >> 31;
  const Ints x_zero = x == zero;
  const Ints y_zero = y == zero;
#if PLANE_VECTOR_POINTS == 8 && !defined(__clang__)
  // For GCC at AVX: either coordinate NaN in one quiet unordered comparison
  // of the two (_CMP_UNORD_Q), which Clang makes of the test below by
  // itself, and a blend, which reads only a mask's sign bit.
  const Ints in_no_quadrant =
      x_zero | y_zero | __builtin_bit_cast(Ints, __builtin_ia32_cmpps256(x, y, 3));
  const Ints from_the_signs = 1 - (x_negative ^ y_negative) - 2 * y_negative;
  return in_no_quadrant < 0 ? ~(x_zero & y_zero) & 5 : from_the_signs;
#else
  const Ints in_no_quadrant = x_zero | y_zero | (x != x) | (y != y);
  const Ints from_the_signs = 1 - (x_negative ^ y_negative) - 2 * y_negative;
  return in_no_quadrant != 0 ? ~(x_zero & y_zero) & 5 : from_the_signs;
#endif
}

// Classifies PLANE_VECTOR_POINTS points, read as two vectors of x, y pairs.
// Their x and y are taken apart within each 128-bit lane, as the shuffles
// of every width do it, and the codes are put back in the points' order
// once.
inline void quadrants_of_vectors(const Point* points, int* codes) noexcept {
  Floats low;
  Floats high;
  __builtin_memcpy(&low, points, sizeof low);
  __builtin_memcpy(&high, points + PLANE_VECTOR_POINTS / 2, sizeof high);
#if PLANE_VECTOR_POINTS == 4
  const Floats x = __builtin_shufflevector(low, high, 0, 2, 4, 6);
  const Floats y = __builtin_shufflevector(low, high, 1, 3, 5, 7);
  const Ints code = quadrants_of(x, y);
#elif PLANE_VECTOR_POINTS == 8
  const Floats x = __builtin_shufflevector(low, high, 0, 2, 8, 10, 4, 6, 12, 14);
  const Floats y = __builtin_shufflevector(low, high, 1, 3, 9, 11, 5, 7, 13, 15);
  const Ints lanes = quadrants_of(x, y);
  const Ints code = __builtin_shufflevector(lanes, lanes, 0, 1, 4, 5, 2, 3, 6, 7);
#else
  const Floats x =
      __builtin_shufflevector(low, high, 0, 2, 16, 18, 4, 6, 20, 22, 8, 10, 24, 26, 12, 14, 28, 30);
  const Floats y =
      __builtin_shufflevector(low, high, 1, 3, 17, 19, 5, 7, 21, 23, 9, 11, 25, 27, 13, 15, 29, 31);
  const Ints lanes = quadrants_of(x, y);
  const Ints code =
      __builtin_shufflevector(lanes, lanes, 0, 1, 4, 5, 8, 9, 12, 13, 2, 3, 6, 7, 10, 11, 14, 15);
#endif
  __builtin_memcpy(codes, &code, sizeof code);
}
// NOLINTEND(cppcoreguidelines-pro-bounds-pointer-arithmetic,readability-magic-numbers,cppcoreguidelines-avoid-magic-numbers)

}  // namespace detail
#endif

// Writes the code of each point of [first, last), as quadrant() gives it, to
// the ints from out on, and returns the end of what it wrote, as
// std::transform does. out must have room for last - first ints; neither
// pointer needs any alignment. Classifies as many points at once as the
// vector instructions that the target is compiled for hold.
inline int* quadrants(const Point* first, const Point* last, int* out) noexcept {
  // NOLINTBEGIN(cppcoreguidelines-pro-bounds-pointer-arithmetic)
#if defined(PLANE_VECTOR_POINTS)
  // Two vectors' worth at a time, which keeps the instructions of one
  // vector busy while the next one's are waited for.
  using Offset = decltype(last - first);
  constexpr Offset kVector = PLANE_VECTOR_POINTS;
  for (; last - first >= 2 * kVector; first += 2 * kVector, out += 2 * kVector) {
    detail::quadrants_of_vectors(first, out);
    detail::quadrants_of_vectors(first + kVector, out + kVector);
  }
  for (; last - first >= kVector; first += kVector, out += kVector) {
    detail::quadrants_of_vectors(first, out);
  }
#endif
  for (; first != last; ++first, ++out) {
    *out = first->quadrant();
  }
  return out;
  // NOLINTEND(cppcoreguidelines-pro-bounds-pointer-arithmetic)
}

}  // namespace plane

#if defined(__GNUC__) || defined(__clang__)
#pragma GCC diagnostic pop
#endif

#undef PLANE_VECTOR_POINTS
#undef PLANE_HAS_BUILTIN_BIT_CAST
#undef PLANE_NODISCARD
#undef PLANE_CPLUSPLUS

#endif  // PLANE_GEOMETRY_POINT_HPP_
