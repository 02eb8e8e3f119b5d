// A point in the Cartesian plane, held as two single-precision coordinates,
// the classification of where it lies, and of a batch of points at once.
// Needs C++14 or later, and a compiler with __builtin_bit_cast.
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

// GCC's and Clang's vectors, as wide as the integer vector instructions that
// the target is compiled for: SSE2, AVX2 or AVX-512 on x86, NEON on
// AArch64, VSX on little-endian POWER8 and later, the vector facility of
// z13 and later, and WebAssembly's SIMD128. Elsewhere quadrants is a loop
// over quadrant, which the compiler vectorizes where it can.
#if (defined(__GNUC__) || defined(__clang__)) && defined(__has_builtin)
#if __has_builtin(__builtin_shufflevector)
#if defined(__AVX512F__)
#define PLANE_VECTOR_POINTS 16  // NOLINT(cppcoreguidelines-macro-usage)
#elif defined(__AVX2__)
#define PLANE_VECTOR_POINTS 8  // NOLINT(cppcoreguidelines-macro-usage)
#elif defined(__SSE2__)
#define PLANE_VECTOR_POINTS 4  // NOLINT(cppcoreguidelines-macro-usage)
#elif defined(__aarch64__) && defined(__ARM_NEON) && !defined(__AARCH64EB__)
#define PLANE_VECTOR_POINTS 4  // NOLINT(cppcoreguidelines-macro-usage)
#include <arm_neon.h>
#elif defined(__VSX__) && defined(_ARCH_PWR8) && defined(__LITTLE_ENDIAN__)
#define PLANE_VECTOR_POINTS 4  // NOLINT(cppcoreguidelines-macro-usage)
#elif defined(__s390x__) && defined(__VX__)
#define PLANE_VECTOR_POINTS 4  // NOLINT(cppcoreguidelines-macro-usage)
#elif defined(__wasm_simd128__)
#define PLANE_VECTOR_POINTS 4  // NOLINT(cppcoreguidelines-macro-usage)
#endif
#endif
#endif

// RISC-V's vectors, whose length the processor chooses, through the
// intrinsics of RVV 1.0 (GCC 14, Clang 17 and later have them).
#if !defined(PLANE_VECTOR_POINTS) && defined(__riscv_v_intrinsic) && defined(__riscv_v_elen)
#if __riscv_v_intrinsic >= 12000 && __riscv_v_elen >= 64 && defined(__riscv_vector)
#define PLANE_RVV 1  // NOLINT(cppcoreguidelines-macro-usage)
#include <riscv_vector.h>
#endif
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

#if defined(PLANE_VECTOR_POINTS)
namespace detail {

// NOLINTBEGIN(cppcoreguidelines-pro-bounds-pointer-arithmetic,readability-magic-numbers,cppcoreguidelines-avoid-magic-numbers)
using Bits = unsigned int __attribute__((vector_size(PLANE_VECTOR_POINTS * sizeof(float))));
using Ints = int __attribute__((vector_size(PLANE_VECTOR_POINTS * sizeof(int))));
using Bytes = unsigned char __attribute__((vector_size(PLANE_VECTOR_POINTS * sizeof(int))));
using Floats = float __attribute__((vector_size(PLANE_VECTOR_POINTS * sizeof(float))));

// The codes of PLANE_VECTOR_POINTS points from their coordinates' bits, as
// quadrant_of_bits gives them, each test a mask that is -1 where it holds,
// in the operations that each instruction set has.
inline Ints quadrants_of_bits(Bits x, Bits y) noexcept {
#if defined(__aarch64__)
  // Less 2, a magnitude is at least 0xFF000000 for 0 and NaN alone, unsigned:
  // the greater of the two tells whether the point is off the quadrants, the
  // smaller whether it is the origin. The quadrant is 1 + ((y's sign mask &
  // 3) ^ x's sign). One bit select puts 5 off the quadrants, and the origin
  // is cleared after it: of a select of constants GCC and Clang would each
  // make a longer form.
  const Bits x_less = x + x - 2U;
  const Bits y_less = y + y - 2U;
  const Bits in_no_quadrant =
      __builtin_bit_cast(Bits, (x_less > y_less ? x_less : y_less) >= 0xFF000000U);
  const Bits origin = __builtin_bit_cast(Bits, (x_less < y_less ? x_less : y_less) == 0xFFFFFFFEU);
  const Bits from_the_signs = __builtin_bit_cast(Bits, ((__builtin_bit_cast(Ints, y) >> 31) & 3) ^
                                                           __builtin_bit_cast(Ints, x >> 31U)) +
                              1U;
  const Bits selected =
      __builtin_bit_cast(Bits, vbslq_u32(in_no_quadrant, vdupq_n_u32(5U), from_the_signs));
  return __builtin_bit_cast(Ints, selected & ~origin);
#elif defined(__s390x__)
  // One range compare tells whether a coordinate's bits lie in [0x00000001,
  // 0x7F800000] or [0x80000001, 0xFF800000], those of the numbers that are
  // neither zero nor NaN; another whether x | y is either zero. The
  // quadrant is 1 + (x's sign ^ y's sign) with y's sign rotated in as its
  // second bit; inserting it where the point is in a quadrant is the select.
  const Bits quadrant_coordinates = {1U, 0x7F800000U, 0x80000001U, 0xFF800000U};
  const Bits zeros = {0U, 0U, 0x80000000U, 0x80000000U};
  const Bits at_least_at_most = {0xA0000000U, 0xC0000000U, 0xA0000000U, 0xC0000000U};
  const Bits second_bit = {2U, 2U, 2U, 2U};
  const Bits in_quadrant = __builtin_s390_vstrcf(x, quadrant_coordinates, at_least_at_most, 4) &
                           __builtin_s390_vstrcf(y, quadrant_coordinates, at_least_at_most, 4);
  const Bits origin = __builtin_s390_vstrcf(x | y, zeros, at_least_at_most, 4);
  const Bits from_the_signs = __builtin_s390_verimf((x ^ y) >> 31U, y, second_bit, 2) + 1U;
  return __builtin_bit_cast(Ints,
                            __builtin_s390_verimf(~origin & 5U, from_the_signs, in_quadrant, 0));
#else
  const Bits x_magnitude = x + x;
  const Bits y_magnitude = y + y;
  const Ints x_offset = __builtin_bit_cast(Ints, x_magnitude + Offsets::kToSigned);
  const Ints y_offset = __builtin_bit_cast(Ints, y_magnitude + Offsets::kToSigned);
#if defined(__VSX__) && defined(_ARCH_PWR9)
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
  const Ints signs = ((__builtin_bit_cast(Ints, y) >> 31) & 3) ^ __builtin_bit_cast(Ints, x >> 31U);
#endif
#if defined(__VSX__)
  // GCC's and Clang's compares of vectors each warn of something there, as
  // their own builtins do not.
  const Ints in_no_quadrant = __builtin_bit_cast(
      Ints, __builtin_altivec_vcmpgtsw(__builtin_altivec_vmaxsw(x_offset, y_offset),
                                       Ints{} + Offsets::kLastInQuadrant));
  const Ints origin =
      __builtin_bit_cast(Ints, __builtin_altivec_vcmpequw(x_magnitude | y_magnitude, Bits{}));
#if defined(__clang__)
  return __builtin_altivec_vsel_4si(signs + 1, ~origin & 5, in_no_quadrant);
#else
  return in_no_quadrant ? ~origin & 5 : signs + 1;
#endif
#elif defined(__wasm_simd128__)
  const Ints in_no_quadrant =
      (x_offset > y_offset ? x_offset : y_offset) > Offsets::kLastInQuadrant;
  const Ints origin = __builtin_bit_cast(Ints, (x_magnitude | y_magnitude) == 0U);
  return in_no_quadrant ? ~origin & 5 : signs + 1;
#elif defined(__AVX512F__)
  // The tests are mask registers, and the select a masked add.
  const Ints greater = x_offset > y_offset ? x_offset : y_offset;
  const Ints origin_or_axis = ((x_magnitude | y_magnitude) != 0U) & 5;
  return greater <= Offsets::kLastInQuadrant ? signs + 1 : origin_or_axis;
#else
#if defined(__SSE4_1__)
  const Ints in_no_quadrant =
      (x_offset > y_offset ? x_offset : y_offset) > Offsets::kLastInQuadrant;
#else
  const Ints in_no_quadrant =
      (x_offset > Offsets::kLastInQuadrant) | (y_offset > Offsets::kLastInQuadrant);
#endif
  // The least byte of signs + 1 and 5 in a quadrant, of -1 and 0 or 5 off
  // them.
  const Bytes within =
      __builtin_bit_cast(Bytes, signs + 1) | __builtin_bit_cast(Bytes, in_no_quadrant);
  const Bytes off = __builtin_bit_cast(Bytes, ~((x_magnitude | y_magnitude) == 0U) & 5);
  return __builtin_bit_cast(Ints, within < off ? within : off);
#endif
#endif
}

#if defined(__VSX__)
// The coordinates of four points, read as x, y pairs from points, and the
// store of their codes. Clang swaps the doublewords of every vector that
// POWER8 loads or stores in its own order; loaded and stored word by word,
// in big-endian order, they need no swap: element k of each is word 3 - k
// in memory.
struct Coordinates {
  Bits x;
  Bits y;
};

inline Coordinates coordinates_of(const Point* points) noexcept {
#if defined(__clang__) && !defined(_ARCH_PWR9)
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

inline void store_codes(Ints code, int* codes) noexcept {
#if defined(__clang__) && !defined(_ARCH_PWR9)
  __builtin_vsx_stxvw4x_be(code, 0, codes);
#else
  __builtin_memcpy(codes, &code, sizeof code);
#endif
}

// Classifies four vectors of points, all loaded before any code is stored:
// as far as the compiler knows the codes may overlap the points, so it
// would not move a load above a store, and one vector's work would wait on
// the last's.
inline void quadrants_of_four_vectors(const Point* points, int* codes) noexcept {
  const Coordinates first = coordinates_of(points);
  const Coordinates second = coordinates_of(points + 4);
  const Coordinates third = coordinates_of(points + 8);
  const Coordinates fourth = coordinates_of(points + 12);
  store_codes(quadrants_of_bits(first.x, first.y), codes);
  store_codes(quadrants_of_bits(second.x, second.y), codes + 4);
  store_codes(quadrants_of_bits(third.x, third.y), codes + 8);
  store_codes(quadrants_of_bits(fourth.x, fourth.y), codes + 12);
}
#endif

// Classifies PLANE_VECTOR_POINTS points, read as x, y pairs from points.
inline void quadrants_of_vectors(const Point* points, int* codes) noexcept {
#if defined(__aarch64__)
  // LD2 takes the pairs apart as it loads them.
  const float32x4x2_t pairs = vld2q_f32(&points->x);
  const Ints code = quadrants_of_bits(__builtin_bit_cast(Bits, pairs.val[0]),
                                      __builtin_bit_cast(Bits, pairs.val[1]));
  __builtin_memcpy(codes, &code, sizeof code);
#elif defined(__VSX__)
  const Coordinates coordinates = coordinates_of(points);
  store_codes(quadrants_of_bits(coordinates.x, coordinates.y), codes);
#else
  // Shuffled as floats up to AVX2, which GCC does in one instruction a
  // vector, as it does not for ints; a shuffle raises no floating-point
  // exception. AVX-512 permutes ints as well.
#if PLANE_VECTOR_POINTS == 16
  using Pairs = Bits;
#else
  using Pairs = Floats;
#endif
  Pairs low;
  Pairs high;
  __builtin_memcpy(&low, points, sizeof low);
  __builtin_memcpy(&high, points + PLANE_VECTOR_POINTS / 2, sizeof high);
#if PLANE_VECTOR_POINTS == 4
  const Floats x = __builtin_shufflevector(low, high, 0, 2, 4, 6);
  const Floats y = __builtin_shufflevector(low, high, 1, 3, 5, 7);
  const Ints code = quadrants_of_bits(__builtin_bit_cast(Bits, x), __builtin_bit_cast(Bits, y));
#elif PLANE_VECTOR_POINTS == 8
  // AVX2 shuffles two sources within each 128-bit lane: the points come out
  // in the order 0 1 4 5 2 3 6 7, put right once, on the codes.
  const Floats x = __builtin_shufflevector(low, high, 0, 2, 8, 10, 4, 6, 12, 14);
  const Floats y = __builtin_shufflevector(low, high, 1, 3, 9, 11, 5, 7, 13, 15);
  const Ints lanes = quadrants_of_bits(__builtin_bit_cast(Bits, x), __builtin_bit_cast(Bits, y));
  const Ints code = __builtin_shufflevector(lanes, lanes, 0, 1, 4, 5, 2, 3, 6, 7);
#else
  // AVX-512 permutes two sources across the whole vector in one step.
  const Bits x =
      __builtin_shufflevector(low, high, 0, 2, 4, 6, 8, 10, 12, 14, 16, 18, 20, 22, 24, 26, 28, 30);
  const Bits y =
      __builtin_shufflevector(low, high, 1, 3, 5, 7, 9, 11, 13, 15, 17, 19, 21, 23, 25, 27, 29, 31);
  const Ints code = quadrants_of_bits(x, y);
#endif
  __builtin_memcpy(codes, &code, sizeof code);
#endif
}
// NOLINTEND(cppcoreguidelines-pro-bounds-pointer-arithmetic,readability-magic-numbers,cppcoreguidelines-avoid-magic-numbers)

}  // namespace detail
#endif

#if defined(PLANE_RVV)
namespace detail {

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

}  // namespace detail
#endif

// Writes the code of each point of [first, last), as quadrant() gives it, to
// the ints from out on, and returns the end of what it wrote, as
// std::transform does. out must have room for last - first ints; neither
// pointer needs any alignment. Classifies as many points at once as the
// vector instructions that the target is compiled for hold.
inline int* quadrants(const Point* first, const Point* last, int* out) noexcept {
  // NOLINTBEGIN(cppcoreguidelines-pro-bounds-pointer-arithmetic)
#if defined(PLANE_RVV)
  const auto count = static_cast<size_t>(last - first);
  detail::quadrants_of_vectors(first, count, out);
  return out + count;
#else
#if defined(PLANE_VECTOR_POINTS)
  // Two vectors' worth at a time, four on POWER, which keeps the
  // instructions of one vector busy while the next one's are waited for.
  using Offset = decltype(last - first);
  constexpr Offset kVector = PLANE_VECTOR_POINTS;
  const Offset count = last - first;
  Offset done = 0;
#if defined(__VSX__)
  for (; count - done >= 4 * kVector; done += 4 * kVector) {
    detail::quadrants_of_four_vectors(first + done, out + done);
  }
#else
  for (; count - done >= 2 * kVector; done += 2 * kVector) {
    detail::quadrants_of_vectors(first + done, out + done);
    detail::quadrants_of_vectors(first + done + kVector, out + done + kVector);
  }
#endif
  for (; count - done >= kVector; done += kVector) {
    detail::quadrants_of_vectors(first + done, out + done);
  }
  first += done;
  out += done;
#endif
  for (; first != last; ++first, ++out) {
    *out = first->quadrant();
  }
  return out;
#endif
  // NOLINTEND(cppcoreguidelines-pro-bounds-pointer-arithmetic)
}

}  // namespace plane

#undef PLANE_VECTOR_POINTS
#undef PLANE_RVV
#undef PLANE_HAS_BUILTIN_BIT_CAST
#undef PLANE_NODISCARD
#undef PLANE_CPLUSPLUS

#endif  // PLANE_GEOMETRY_POINT_HPP_
