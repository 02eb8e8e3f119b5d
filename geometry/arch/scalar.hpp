// The batch classification as a loop over quadrant, for the targets that
// have no vector path of their own: the compiler vectorizes it where it can;
// and the loop of whole vectors that the paths of a fixed width run before
// it. Included by geometry/point.hpp and by each path.
#ifndef PLANE_GEOMETRY_ARCH_SCALAR_HPP_
#define PLANE_GEOMETRY_ARCH_SCALAR_HPP_

// The loop is vectorized for the unit's own flags; where they name a vector
// unit, its level is in the name.
#if !defined(PLANE_BATCH_LEVEL)
#if defined(__ARM_NEON)
#define PLANE_BATCH_LEVEL scalar_neon  // NOLINT(cppcoreguidelines-macro-usage)
#elif defined(__VSX__)
#define PLANE_BATCH_LEVEL scalar_vsx  // NOLINT(cppcoreguidelines-macro-usage)
#elif defined(__VX__)
#define PLANE_BATCH_LEVEL scalar_vx  // NOLINT(cppcoreguidelines-macro-usage)
#elif defined(__riscv_vector)
#define PLANE_BATCH_LEVEL scalar_rvv  // NOLINT(cppcoreguidelines-macro-usage)
#else
#define PLANE_BATCH_LEVEL scalar  // NOLINT(cppcoreguidelines-macro-usage)
#endif
#endif

// C++14 has no nested namespace definitions.
namespace plane {  // NOLINT(modernize-concat-nested-namespaces)
inline namespace PLANE_BATCH_LEVEL {
namespace batch {  // NOLINT(modernize-concat-nested-namespaces)
namespace scalar {

// Writes the codes of [first, last) from out on; returns their end.
inline int* quadrants(const Point* first, const Point* last, int* out) noexcept {
  // NOLINTBEGIN(cppcoreguidelines-pro-bounds-pointer-arithmetic)
  for (; first != last; ++first, ++out) {
    *out = first->quadrant();
  }
  return out;
  // NOLINTEND(cppcoreguidelines-pro-bounds-pointer-arithmetic)
}

}  // namespace scalar

// For a path that no run-time choice replaces: whether widest names it (or
// is null), which leaves nothing to cap.
inline bool takes_cap(const char* widest, const char* name) noexcept {
  return widest == nullptr || detail::same_name(widest, name);
}

namespace scalar {
// The name of the path, as quadrants_path gives it; the cap it takes.
inline const char* path() noexcept { return "scalar"; }
inline bool cap(const char* widest) noexcept { return takes_cap(widest, path()); }
}  // namespace scalar

// The path that a run-time choice takes, found once into the state that
// every unit shares: the widest that kProbe finds the processor runs (a
// level from 1 up, asked the first time), or the cap where that is
// narrower. Calls at once may each find it, and store the same; one that
// meets a new cap finds it again. Out of line, so that what the calls
// inline is the read alone.
template <int (*kProbe)() noexcept>
__attribute__((noinline, cold)) inline int choose() noexcept {
  int known = __atomic_load_n(&detail::Choice<>::known, __ATOMIC_RELAXED);
  if (known == 0) {
    known = kProbe();
    __atomic_store_n(&detail::Choice<>::known, known, __ATOMIC_RELAXED);
  }
  int cap = 0;
  int chosen = 0;
  do {
    cap = __atomic_load_n(&detail::Choice<>::cap, __ATOMIC_RELAXED);
    chosen = cap != 0 && cap < known ? cap : known;
    __atomic_store_n(&detail::Choice<>::chosen, chosen, __ATOMIC_RELAXED);
  } while (__atomic_load_n(&detail::Choice<>::cap, __ATOMIC_RELAXED) != cap);
  return chosen;
}

// The path that the run-time choice takes, as choose() finds it.
template <int (*kProbe)() noexcept>
inline int chosen() noexcept {
  const int found = __atomic_load_n(&detail::Choice<>::chosen, __ATOMIC_RELAXED);
  return found != 0 ? found : choose<kProbe>();
}

// Caps the run-time choice at level (0 for none); the next batch long
// enough chooses again.
inline void set_cap(int level) noexcept {
  __atomic_store_n(&detail::Choice<>::cap, level, __ATOMIC_RELAXED);
  __atomic_store_n(&detail::Choice<>::chosen, 0, __ATOMIC_RELAXED);
}

// The constants of the vector paths' tests: as TestConstants{} they are
// values the compiler knows, and makes in registers; as
// test_constants_in_memory() gives them, it reads each where it is used.
// A path may hold them as vectors of its own with the same names.
struct TestConstants {
  unsigned int to_signed = detail::Offsets::kToSigned;
  int last_in_quadrant = detail::Offsets::kLastInQuadrant;
  int y_sign_bits = 3;  // y's sign as both bits of the code less one
  int off_quadrants = 5;
  int first_quadrant = 1;
};

// The constants, through a pointer whose target the compiler cannot see:
// a path with a vector unit that broadcasts a constant from memory inside
// the instruction that uses it (AVX-512) takes them so for a batch too
// short for a loop, where each made in a register would cost an
// instruction or two more.
__attribute__((always_inline)) inline const TestConstants& test_constants_in_memory() noexcept {
  static constexpr TestConstants kConstants{};
  const TestConstants* at = &kConstants;
  __asm__("" : "+r"(at));  // NOLINT(hicpp-no-assembler)
  return *at;
}

// The tests that the vector paths start their classification with, each
// lane a coordinate pair's, as quadrant_of_bits makes them: each
// coordinate's magnitude (its bits shifted out of the sign), that offset
// by kToSigned, so that one signed comparison with kLastInQuadrant tells a
// coordinate that lies off every quadrant, and the code from the signs
// less one. Made by a constructor that takes the vectors by reference, not
// by value (whose passing changes with the instruction set), and is
// inlined always, so that it is compiled for the path that makes it.
template <typename Bits, typename Ints>
struct LaneTests {
  Bits x_magnitude;
  Bits y_magnitude;
  Ints x_offset;
  Ints y_offset;
  Ints signs;

  // K: TestConstants, or a path's vectors of the same names.
  template <typename K = TestConstants>
  __attribute__((always_inline)) LaneTests(const Bits& x, const Bits& y, const K& k = K{}) noexcept
      : x_magnitude(x + x),
        y_magnitude(y + y),
        x_offset(__builtin_bit_cast(Ints, x_magnitude + k.to_signed)),
        y_offset(__builtin_bit_cast(Ints, y_magnitude + k.to_signed)),
        signs(((__builtin_bit_cast(Ints, y) >> 31) & k.y_sign_bits) ^
              __builtin_bit_cast(Ints, x >> 31U)) {}
};

// The coordinates of four points, read as x, y pairs from points into two
// 16-byte vectors and taken apart as floats, which GCC does in one
// instruction a vector, as it does not for ints (a shuffle raises no
// floating-point exception); the path reads their bits. Inlined always, as
// LaneTests is.
template <typename Floats, typename Bits>
struct FourPoints {
  Floats x;
  Floats y;

  __attribute__((always_inline)) explicit FourPoints(const Point* points) noexcept {
    Floats low;
    Floats high;
    __builtin_memcpy(&low, points, sizeof low);
    // NOLINTNEXTLINE(cppcoreguidelines-pro-bounds-pointer-arithmetic)
    __builtin_memcpy(&high, points + 2, sizeof high);
    x = __builtin_shufflevector(low, high, 0, 2, 4, 6);
    y = __builtin_shufflevector(low, high, 1, 3, 5, 7);
  }
};

// Caps the run-time choice at the level, from 1 to count, that name_of
// names widest, or lifts the cap where widest is null; false, and nothing
// changed, where it names no level. name_of's type has no noexcept, which
// C++17 mangles into it and C++14 does not.
inline bool cap_at_name(const char* widest, const char* (*name_of)(int level), int count) noexcept {
  int found = 0;
  for (int level = 1; widest != nullptr && level <= count; ++level) {
    if (detail::same_name(widest, name_of(level))) {
      found = level;
    }
  }
  if (widest != nullptr && found == 0) {
    return false;
  }
  set_cap(found);
  return true;
}

// The points that a path leaves once its vectors are done, fewer than a
// vector's, by the loop over quadrant. A path with a shorter vector or a
// masked one has a Rest of its own, with the same quadrants; a class, so
// that its call is to a function the compiler knows throws nothing.
struct LoopRest {
  static int* quadrants(const Point* first, const Point* last, int* out) noexcept {
    return scalar::quadrants(first, last, out);
  }
};

// GCC may see the size of the caller's arrays (a vector's allocation, say)
// but not the count, and would warn (-Warray-bounds, -Wstringop-overflow)
// of a whole vector's load or store on a path that only a longer batch
// takes. A path's loads and stores never pass the batch; an empty asm
// hides where the pointers come from, and costs no instruction.
__attribute__((always_inline)) inline void hide_where_from(const Point*& first,
                                                           int*& out) noexcept {
#if defined(__GNUC__) && !defined(__clang__)
  __asm__("" : "+r"(first), "+r"(out));  // NOLINT(hicpp-no-assembler)
#else
  static_cast<void>(first);
  static_cast<void>(out);
#endif
}

// Writes the codes of [first, last) from out on, kPoints at a time by
// vectors (a call of vectors(points, codes) classifies kPoints), two
// vectors a pass, which keeps the instructions of one busy while the next
// one's are waited for, and the fewer than kPoints left by Rest; returns
// their end. Inlined always, so that it is compiled for the instruction
// set of the path that runs it.
template <detail::Offset kPoints, typename Rest, typename Vectors>
__attribute__((always_inline)) inline int* by_vectors_of(const Point* first, const Point* last,
                                                         int* out,
                                                         const Vectors& vectors) noexcept {
  // NOLINTBEGIN(cppcoreguidelines-pro-bounds-pointer-arithmetic)
  const detail::Offset count = last - first;
  detail::Offset done = 0;
  hide_where_from(first, out);
  for (; count - done >= 2 * kPoints; done += 2 * kPoints) {
    vectors(first + done, out + done);
    vectors(first + done + kPoints, out + done + kPoints);
  }
  for (; count - done >= kPoints; done += kPoints) {
    vectors(first + done, out + done);
  }
  if (done == count) {
    return out + done;
  }
  return Rest::quadrants(first + done, last, out + done);
  // NOLINTEND(cppcoreguidelines-pro-bounds-pointer-arithmetic)
}

// The same, a vector at a time by the function kVectors.
template <void (*kVectors)(const Point*, int*)>
struct VectorsBy {
  __attribute__((always_inline)) void operator()(const Point* points, int* codes) const noexcept {
    kVectors(points, codes);
  }
};
template <detail::Offset kPoints, void (*kVectors)(const Point*, int*), typename Rest = LoopRest>
__attribute__((always_inline)) inline int* by_vectors(const Point* first, const Point* last,
                                                      int* out) noexcept {
  return by_vectors_of<kPoints, Rest>(first, last, out, VectorsBy<kVectors>{});
}
}  // namespace batch
}  // namespace PLANE_BATCH_LEVEL
}  // namespace plane

#endif  // PLANE_GEOMETRY_ARCH_SCALAR_HPP_
