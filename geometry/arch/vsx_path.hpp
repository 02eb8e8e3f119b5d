// The VSX path for one level of POWER, four points a vector and four vectors
// a pass: POWER8's, and POWER9's with its rotates. Included by vsx.hpp once
// for each level it runs, in the namespace PLANE_VSX_PATH, each function
// compiled for PLANE_VSX_TARGET, with PLANE_VSX_POWER9 1 for POWER9; so it
// has no include guard.

// C++14 has no nested namespace definitions.
namespace plane {  // NOLINT(modernize-concat-nested-namespaces)
inline namespace PLANE_BATCH_LEVEL {
namespace batch {  // NOLINT(modernize-concat-nested-namespaces)
namespace vsx {
namespace PLANE_VSX_PATH {

// NOLINTBEGIN(cppcoreguidelines-pro-bounds-pointer-arithmetic,readability-magic-numbers,cppcoreguidelines-avoid-magic-numbers)
// The codes of four points from their coordinates' bits, as
// quadrant_of_bits gives them, each test a mask that is -1 where it holds.
PLANE_VSX_TARGET inline Ints quadrants_of_bits(Bits x, Bits y) noexcept {
  const LaneTests<Bits, Ints> t(x, y);
#if PLANE_VSX_POWER9
  // Rotated left by 1 and masked to its last bit, x ^ y gives the sign of
  // the product; y rotated left by 2 and inserted into it under a mask of
  // the value 2 adds 2 * y's sign. GCC's builtins take signed vectors and
  // the vector to insert into second, Clang's unsigned ones and it last.
#if defined(__clang__)
  using Words = Bits;
#else
  using Words = Ints;
#endif
  const Words sign_of_product =
      __builtin_altivec_vrlwnm(__builtin_bit_cast(Words, x ^ y),
                               Words{} + static_cast<int>((31U << 16U) | (31U << 8U) | 1U));
  const Words insert_second_bit = Words{} + static_cast<int>((30U << 16U) | (30U << 8U) | 2U);
#if defined(__clang__)
  const Words rotated = __builtin_altivec_vrlwmi(y, insert_second_bit, sign_of_product);
#else
  const Words rotated =
      __builtin_altivec_vrlwmi(__builtin_bit_cast(Words, y), sign_of_product, insert_second_bit);
#endif
  const Ints signs = __builtin_bit_cast(Ints, rotated);
#else
  const Ints signs = t.signs;
#endif
  // GCC's and Clang's compares of vectors each warn of something there, as
  // their own builtins do not.
  const Ints in_no_quadrant = __builtin_bit_cast(
      Ints, __builtin_altivec_vcmpgtsw(__builtin_altivec_vmaxsw(t.x_offset, t.y_offset),
                                       Ints{} + detail::Offsets::kLastInQuadrant));
  const Ints origin =
      __builtin_bit_cast(Ints, __builtin_altivec_vcmpequw(t.x_magnitude | t.y_magnitude, Bits{}));
#if defined(__clang__)
  return __builtin_altivec_vsel_4si(signs + 1, ~origin & 5, in_no_quadrant);
#else
  return in_no_quadrant ? ~origin & 5 : signs + 1;
#endif
}

// The coordinates of four points, read as x, y pairs from points, and the
// store of their codes. Clang swaps the doublewords of every vector that
// POWER8 loads or stores in its own order; loaded and stored word by word,
// in big-endian order, they need no swap: element k of each is word 3 - k
// in memory.
struct Coordinates {
  Bits x;
  Bits y;
};

PLANE_VSX_TARGET inline Coordinates coordinates_of(const Point* points) noexcept {
#if defined(__clang__) && !PLANE_VSX_POWER9
  const Bits low = __builtin_bit_cast(Bits, __builtin_vsx_lxvw4x_be(0, points));
  const Bits high = __builtin_bit_cast(Bits, __builtin_vsx_lxvw4x_be(16, points));
  return {__builtin_shufflevector(low, high, 5, 7, 1, 3),
          __builtin_shufflevector(low, high, 4, 6, 0, 2)};
#else
  Bits low;
  Bits high;
  __builtin_memcpy(&low, points, sizeof low);
  __builtin_memcpy(&high, points + 2, sizeof high);
  return {__builtin_shufflevector(low, high, 0, 2, 4, 6),
          __builtin_shufflevector(low, high, 1, 3, 5, 7)};
#endif
}

PLANE_VSX_TARGET inline void store_codes(Ints code, int* codes) noexcept {
#if defined(__clang__) && !PLANE_VSX_POWER9
  __builtin_vsx_stxvw4x_be(code, 0, codes);
#else
  __builtin_memcpy(codes, &code, sizeof code);
#endif
}

// Classifies four vectors of points, all loaded before any code is stored:
// as far as the compiler knows the codes may overlap the points, so it
// would not move a load above a store, and one vector's work would wait on
// the last's.
PLANE_VSX_TARGET inline void quadrants_of_four_vectors(const Point* points, int* codes) noexcept {
  const Coordinates first = coordinates_of(points);
  const Coordinates second = coordinates_of(points + 4);
  const Coordinates third = coordinates_of(points + 8);
  const Coordinates fourth = coordinates_of(points + 12);
  store_codes(quadrants_of_bits(first.x, first.y), codes);
  store_codes(quadrants_of_bits(second.x, second.y), codes + 4);
  store_codes(quadrants_of_bits(third.x, third.y), codes + 8);
  store_codes(quadrants_of_bits(fourth.x, fourth.y), codes + 12);
}

#if PLANE_VSX_POWER9
// The fewer than four points left of a batch, one or more, in one vector:
// POWER9's loads and store with a length (LXVL, STXVL) read only those
// points and write only their codes, in memory's order, so neither touches
// memory past them. The lanes past the batch hold zeros, which raise
// nothing. GCC's builtins take the length in bytes, Clang's in the
// register's top byte, as the instructions do.
PLANE_VSX_TARGET inline int* quadrants_of_rest(const Point* first, const Point* last,
                                               int* out) noexcept {
#if defined(__clang__)
  constexpr unsigned int kLengthAt = 56;
#else
  constexpr unsigned int kLengthAt = 0;
#endif
  const auto count = static_cast<unsigned long>(last - first);
  const unsigned long bytes = count * sizeof(Point);
  const Bits low =
      __builtin_bit_cast(Bits, __builtin_vsx_lxvl(first, (bytes < 16 ? bytes : 16) << kLengthAt));
  Bits high{};
  if (bytes > 16) {
    high = __builtin_bit_cast(Bits, __builtin_vsx_lxvl(first + 2, (bytes - 16) << kLengthAt));
  }
  const Ints code = quadrants_of_bits(__builtin_shufflevector(low, high, 0, 2, 4, 6),
                                      __builtin_shufflevector(low, high, 1, 3, 5, 7));
#if defined(__clang__)
  __builtin_vsx_stxvl(code, out, (count * sizeof(int)) << kLengthAt);
#else
  using Bytes = signed char __attribute__((vector_size(16)));
  __builtin_altivec_stxvl(__builtin_bit_cast(Bytes, code), out, count * sizeof(int));
#endif
  return out + count;
}
#endif

// Writes the codes of [first, last) from out on; returns their end.
PLANE_VSX_TARGET inline int* quadrants(const Point* first, const Point* last, int* out) noexcept {
  const detail::Offset count = last - first;
  detail::Offset done = 0;
  for (; count - done >= 4 * kPoints; done += 4 * kPoints) {
    quadrants_of_four_vectors(first + done, out + done);
  }
  for (; count - done >= kPoints; done += kPoints) {
    const Coordinates coordinates = coordinates_of(first + done);
    store_codes(quadrants_of_bits(coordinates.x, coordinates.y), out + done);
  }
#if PLANE_VSX_POWER9
  // Two or three points left after a whole vector take one more; one point
  // left, or a batch of fewer than four, costs less by the loop over
  // quadrant than by the lengths and the constants' loads.
  if (done != 0 && count - done >= 2) {
    return quadrants_of_rest(first + done, last, out + done);
  }
#endif
  return scalar::quadrants(first + done, last, out + done);
}
// NOLINTEND(cppcoreguidelines-pro-bounds-pointer-arithmetic,readability-magic-numbers,cppcoreguidelines-avoid-magic-numbers)

}  // namespace PLANE_VSX_PATH
}  // namespace vsx
}  // namespace batch
}  // namespace PLANE_BATCH_LEVEL
}  // namespace plane
