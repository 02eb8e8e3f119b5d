// The batch classification with AVX-512 (F, BW, DQ and VL: x86-64-v4),
// sixteen points a vector. Included by x86.hpp, which names the target
// (PLANE_TARGET_AVX512).
#ifndef PLANE_GEOMETRY_ARCH_X86_AVX512_HPP_
#define PLANE_GEOMETRY_ARCH_X86_AVX512_HPP_

#include "x86_avx2.hpp"
#include "x86_cpuid.hpp"

// C++14 has no nested namespace definitions.
namespace plane {  // NOLINT(modernize-concat-nested-namespaces)
inline namespace PLANE_BATCH_LEVEL {
namespace batch {  // NOLINT(modernize-concat-nested-namespaces)
namespace avx512 {

// NOLINTBEGIN(cppcoreguidelines-pro-bounds-pointer-arithmetic,readability-magic-numbers,cppcoreguidelines-avoid-magic-numbers)
using Bits = unsigned int __attribute__((vector_size(64)));
using Ints = int __attribute__((vector_size(64)));
constexpr detail::Offset kPoints = 16;

// The codes of sixteen points from their coordinates' bits, as
// quadrant_of_bits gives them, with the constants k (TestConstants, or
// Constants below): the tests are mask registers, and the select a masked
// add.
template <typename Constants>
PLANE_TARGET_AVX512 __attribute__((always_inline)) inline Ints quadrants_of_bits(
    Bits x, Bits y, const Constants& k) noexcept {
  const LaneTests<Bits, Ints> t(x, y, k);
  const Ints greater = t.x_offset > t.y_offset ? t.x_offset : t.y_offset;
  const Ints origin_or_axis = ((t.x_magnitude | t.y_magnitude) != 0U) & k.off_quadrants;
  return greater <= k.last_in_quadrant ? t.signs + k.first_quadrant : origin_or_axis;
}

// The codes of sixteen points from their x, y pairs, the first eight in
// low and the rest in high: AVX-512 permutes two sources across the whole
// vector in one step, so the codes come out in order.
template <typename Constants = TestConstants>
PLANE_TARGET_AVX512 __attribute__((always_inline)) inline Ints codes_of_pairs(
    Bits low, Bits high, const Constants& k = Constants{}) noexcept {
  const Bits x =
      __builtin_shufflevector(low, high, 0, 2, 4, 6, 8, 10, 12, 14, 16, 18, 20, 22, 24, 26, 28, 30);
  const Bits y =
      __builtin_shufflevector(low, high, 1, 3, 5, 7, 9, 11, 13, 15, 17, 19, 21, 23, 25, 27, 29, 31);
  return quadrants_of_bits(x, y, k);
}

// The codes of sixteen points, read as x, y pairs from points.
template <typename Constants = TestConstants>
PLANE_TARGET_AVX512 __attribute__((always_inline)) inline Ints codes_of(
    const Point* points, const Constants& k = Constants{}) noexcept {
  Bits low;
  Bits high;
  __builtin_memcpy(&low, points, sizeof low);
  __builtin_memcpy(&high, points + kPoints / 2, sizeof high);
  return codes_of_pairs(low, high, k);
}

// The tests' constants as vectors, for a batch of a few vectors: each read
// from memory once (a broadcast), and kept in a register for its loop. An
// empty asm hides their values, from which the compiler would otherwise
// make each in a general register and move it over, and again after any
// call in the caller's loop.
struct Constants {
  Bits to_signed;
  Ints last_in_quadrant;
  Ints y_sign_bits;
  Ints off_quadrants;
  Ints first_quadrant;

  PLANE_TARGET_AVX512
  __attribute__((always_inline)) explicit Constants(const TestConstants& k) noexcept
      : to_signed(Bits{} + k.to_signed),
        last_in_quadrant(Ints{} + k.last_in_quadrant),
        y_sign_bits(Ints{} + k.y_sign_bits),
        off_quadrants(Ints{} + k.off_quadrants),
        first_quadrant(Ints{} + k.first_quadrant) {
    // NOLINTNEXTLINE(hicpp-no-assembler)
    __asm__(""
            : "+v"(to_signed), "+v"(last_in_quadrant), "+v"(y_sign_bits), "+v"(off_quadrants),
              "+v"(first_quadrant));
  }

  // Classifies sixteen points.
  PLANE_TARGET_AVX512 void operator()(const Point* points, int* codes) const noexcept {
    const Ints code = codes_of(points, *this);
    __builtin_memcpy(codes, &code, sizeof code);
  }
};

// Classifies sixteen points.
PLANE_TARGET_AVX512 inline void quadrants_of_vectors(const Point* points, int* codes) noexcept {
  const Ints code = codes_of(points);
  __builtin_memcpy(codes, &code, sizeof code);
}

// The masked load of _mm512_maskz_loadu_epi32 and the masked store of
// _mm512_mask_storeu_epi32, through GCC's and Clang's builtins (one name in
// both), so that the header includes nothing. GCC takes these builtins for
// ones that may throw, and would give every noexcept function holding one
// the C++ runtime's personality routine to link; wrapped in functions that
// say they throw nothing, they give none.
PLANE_TARGET_AVX512 __attribute__((nothrow, always_inline)) inline Ints load_masked(
    const Point* points, unsigned short mask) {
  // NOLINTNEXTLINE(cppcoreguidelines-pro-type-reinterpret-cast)
  return __builtin_ia32_loaddqusi512_mask(reinterpret_cast<const int*>(points), Ints{}, mask);
}
PLANE_TARGET_AVX512 __attribute__((nothrow, always_inline)) inline void store_masked(
    int* codes, Ints code, unsigned short mask) {
  __builtin_ia32_storedqusi512_mask(codes, code, mask);
}

// The fewer than sixteen points left of a batch, one or more, in one
// vector: masked loads read only those points and a masked store writes
// only their codes, so neither touches memory past them, nor can fault
// there. by_vectors leaves it none: for a branch on none, GCC would take a
// path that leaves the caller's codes unwritten, and warn
// (-Wmaybe-uninitialized).
struct Rest {
  PLANE_TARGET_AVX512 static int* quadrants(const Point* first, const Point* last,
                                            int* out) noexcept {
    const auto count = static_cast<unsigned int>(last - first);
    // A point is two ints: of the batch's 2 * count, at most 30, the first
    // vector holds sixteen and the second the rest. The second is loaded
    // only where there are some: a load whose mask is empty reads nothing,
    // but takes ten times as long where its address lies past the batch.
    const unsigned int ints = (1U << (2 * count)) - 1U;
    const Ints low = load_masked(first, static_cast<unsigned short>(ints));
    Ints high{};
    if (count > kPoints / 2) {
      high = load_masked(first + kPoints / 2, static_cast<unsigned short>(ints >> 16U));
    }
    store_masked(out,
                 codes_of_pairs(__builtin_bit_cast(Bits, low), __builtin_bit_cast(Bits, high),
                                test_constants_in_memory()),
                 static_cast<unsigned short>((1U << count) - 1U));
    return out + count;
  }
};

// A store of sixteen codes past the caches, to a cache line's start (GCC's
// builtin of _mm512_stream_si512; Clang's non-temporal store), which GCC,
// again, takes for one that may throw; and the fence that orders such
// stores before any that follow them.
PLANE_TARGET_AVX512 __attribute__((nothrow, always_inline)) inline void store_streaming(int* codes,
                                                                                        Ints code) {
#if defined(__clang__)
  // NOLINTNEXTLINE(cppcoreguidelines-pro-type-reinterpret-cast)
  __builtin_nontemporal_store(code, reinterpret_cast<Ints*>(codes));
#else
  using Quads = long long __attribute__((vector_size(64)));
  // NOLINTNEXTLINE(cppcoreguidelines-pro-type-reinterpret-cast)
  __builtin_ia32_movntdq512(reinterpret_cast<Quads*>(codes), __builtin_bit_cast(Quads, code));
#endif
}
PLANE_TARGET_AVX512 __attribute__((nothrow, always_inline)) inline void fence_streaming() {
  __builtin_ia32_sfence();
}

// The lanes of a and b (0 to 15 a's, 16 to 31 b's) that index names, in
// one permute (_mm512_permutex2var_epi32's builtin).
PLANE_TARGET_AVX512 __attribute__((nothrow, always_inline)) inline Ints permuted(Ints a, Ints index,
                                                                                 Ints b) {
#if defined(__clang__)
  return __builtin_ia32_vpermi2vard512(a, index, b);
#else
  return __builtin_ia32_vpermt2vard512_mask(index, a, b, static_cast<unsigned short>(0xFFFFU));
#endif
}

// Streams the codes of whole vectors of [first, last) from out on, out on
// a cache line's start and first not, advancing both past them: the points
// are read a cache line at a time, from the line that holds first on, and
// the pairs of a vector taken from two lines by one permute, so that no
// load straddles two lines, which past the caches took half as long again.
// Stops where the next line is not all the batch's, and reads nothing
// outside it: the first line only from first on, by a masked load.
PLANE_TARGET_AVX512 inline void stream_by_lines(const Point*& first, const Point* last,
                                                int*& out) noexcept {
  // NOLINTBEGIN(cppcoreguidelines-pro-type-reinterpret-cast)
  constexpr detail::Offset kLine = 64;
  const auto skew = static_cast<detail::Offset>(
      (reinterpret_cast<__UINTPTR_TYPE__>(first) % static_cast<__UINTPTR_TYPE__>(kLine)) /
      sizeof(int));
  const char* line = reinterpret_cast<const char*>(first) - skew * detail::Offset{sizeof(int)};
  const char* end = reinterpret_cast<const char*>(last);
  Ints index{};
  for (int lane = 0; lane < kPoints; ++lane) {
    index[lane] = static_cast<int>(skew) + lane;
  }
  Ints previous = load_masked(
      reinterpret_cast<const Point*>(line),
      static_cast<unsigned short>((0xFFFFU << static_cast<unsigned int>(skew)) & 0xFFFFU));
  for (; end - line >= 3 * kLine; line += 2 * kLine, first += kPoints, out += kPoints) {
    Ints middle;
    Ints next;
    __builtin_memcpy(&middle, line + kLine, sizeof middle);
    __builtin_memcpy(&next, line + 2 * kLine, sizeof next);
    store_streaming(out, codes_of_pairs(__builtin_bit_cast(Bits, permuted(previous, index, middle)),
                                        __builtin_bit_cast(Bits, permuted(middle, index, next))));
    previous = next;
  }
  // NOLINTEND(cppcoreguidelines-pro-type-reinterpret-cast)
}

// Writes the codes of [first, last) from out on, streamed past the caches:
// the first few, up to the next cache line, and the last few by Rest, the
// rest a line at a time; returns their end.
PLANE_TARGET_AVX512 inline int* quadrants_streamed(const Point* first, const Point* last,
                                                   int* out) noexcept {
  const auto into_line = static_cast<detail::Offset>(
      (reinterpret_cast<__UINTPTR_TYPE__>(out) / sizeof(int)) %  // NOLINT
      static_cast<__UINTPTR_TYPE__>(kPoints));
  if (into_line != 0 && last - first > kPoints - into_line) {
    out = Rest::quadrants(first, first + (kPoints - into_line), out);
    first += kPoints - into_line;
  }
  if (reinterpret_cast<__UINTPTR_TYPE__>(first) % 64U != 0U) {  // NOLINT
    stream_by_lines(first, last, out);
  }
  for (; last - first >= kPoints; first += kPoints, out += kPoints) {
    store_streaming(out, codes_of(first));
  }
  fence_streaming();
  return first == last ? out : Rest::quadrants(first, last, out);
}

// The batch below which none is streamed, whatever the cache: 768 KiB of
// points and codes, less than any processor with AVX-512 has; a shorter
// batch asks nothing of the processor.
constexpr detail::Offset kStreamsFrom = 65536;

// Writes the codes of a batch of kStreamsFrom points or more from out on;
// returns their end: streamed past the caches from x86::stream_from() on,
// which the caches cannot hold, so that its codes take no room there from
// what the program reads next. Out of line, so that a shorter batch's
// code holds no call but this one, a jump.
PLANE_TARGET_AVX512 __attribute__((noinline)) inline int* quadrants_of_long(const Point* first,
                                                                            const Point* last,
                                                                            int* out) noexcept {
  if (last - first >= x86::stream_from()) {
    return quadrants_streamed(first, last, out);
  }
  return by_vectors<kPoints, quadrants_of_vectors, Rest>(first, last, out);
}

// Writes the codes of [first, last) from out on; returns their end. A
// batch shorter than two vectors runs no loop, and reads the tests'
// constants from memory.
PLANE_TARGET_AVX512 inline int* quadrants(const Point* first, const Point* last,
                                          int* out) noexcept {
  const detail::Offset count = last - first;
  if (count < 2 * kPoints) {
    hide_where_from(first, out);
    if (count >= kPoints) {
      const Ints code = codes_of(first, test_constants_in_memory());
      __builtin_memcpy(out, &code, sizeof code);
      return count == kPoints ? out + kPoints
                              : Rest::quadrants(first + kPoints, last, out + kPoints);
    }
    return count == 0 ? out : Rest::quadrants(first, last, out);
  }
  if (count >= kStreamsFrom) {
    return quadrants_of_long(first, last, out);
  }
  return by_vectors_of<kPoints, Rest>(first, last, out, Constants(test_constants_in_memory()));
}
// NOLINTEND(cppcoreguidelines-pro-bounds-pointer-arithmetic,readability-magic-numbers,cppcoreguidelines-avoid-magic-numbers)

}  // namespace avx512
}  // namespace batch
}  // namespace PLANE_BATCH_LEVEL
}  // namespace plane

#endif  // PLANE_GEOMETRY_ARCH_X86_AVX512_HPP_
