// The position code of every pair of coordinates, checked against the table
// by the class of each coordinate as its bits tell it (zero, positive,
// negative, NaN), never against quadrant itself: for special values,
// signalling NaNs and subnormals among them, and random bit patterns; one
// call at a time, in a loop the compiler may vectorize, by the hand kernel
// the benchmark weighs quadrants against, and by quadrants over every short
// length from every start, and so on x86 and POWER by each of its paths
// that this processor and its operating system support, called by its level
// (it says which ran and which it left out); in the floating-point mode the program
// starts in and, where the target has one, with subnormals flushed to zero. None may raise a
// floating-point exception: the sticky flags are read after each pass, where the target has them
// (WebAssembly has none), which qemu-user emulates where it emulates no trap. Built with any
// compiler and flags. Exits 1 on a wrong code or a flag.
#include <array>
#include <cfenv>
#include <cstdint>
#include <cstring>
#include <iomanip>
#include <iostream>
#include <iterator>
#include <vector>

#include "geometry/point.hpp"

#if defined(__linux__)
#include <sys/mman.h>
#include <unistd.h>
#endif
#if __cplusplus >= 201703L
#include "benchmark/hand_kernels.hpp"
#endif

#if defined(__SSE2__) || defined(_M_X64)
#include <xmmintrin.h>
#endif

// The header's x86 paths, which GCC's and Clang's vectors make.
#if (defined(__x86_64__) || defined(__i386__)) && defined(__has_builtin)
#if __has_builtin(__builtin_shufflevector)
#define PLANE_X86_PATHS 1  // NOLINT(cppcoreguidelines-macro-usage)
#endif
#endif
#if !defined(PLANE_X86_PATHS)
#define PLANE_X86_PATHS 0  // NOLINT(cppcoreguidelines-macro-usage)
#endif
// And POWER8's and POWER9's, where the flags do not promise POWER9.
#if defined(__VSX__) && defined(_ARCH_PWR8) && !defined(_ARCH_PWR9) && \
    defined(__LITTLE_ENDIAN__) && defined(__linux__) && defined(__has_builtin)
#define PLANE_POWER_PATHS 1  // NOLINT(cppcoreguidelines-macro-usage)
#else
#define PLANE_POWER_PATHS 0  // NOLINT(cppcoreguidelines-macro-usage)
#endif

// WebAssembly has no floating-point flags, nor modes, to read or set.
#if defined(FE_INVALID)
#define PLANE_HAS_FLAGS 1  // NOLINT(cppcoreguidelines-macro-usage)
#else
#define PLANE_HAS_FLAGS 0  // NOLINT(cppcoreguidelines-macro-usage)
#endif

namespace {

// Special values by their bits: zeros, subnormals, normals, the largest
// finite values, infinities, quiet and signalling NaNs with their payloads.
constexpr std::array<std::uint32_t, 24> kSpecialBits{{
    0x00000000U, 0x80000000U,  // +0, -0
    0x00000001U, 0x80000001U,  // smallest subnormals
    0x007FFFFFU, 0x807FFFFFU,  // largest subnormals
    0x00800000U, 0x80800000U,  // smallest normals
    0x3F800000U, 0xBF800000U,  // 1, -1
    0x7F7FFFFFU, 0xFF7FFFFFU,  // largest finite
    0x7F800000U, 0xFF800000U,  // infinities
    0x7FC00000U, 0xFFC00000U,  // quiet NaNs
    0x7FFFFFFFU, 0xFFC00001U,  // quiet NaNs with payloads
    0x7F800001U, 0xFF800001U,  // signalling NaNs
    0x7FBFFFFFU, 0xFFA00000U,  // signalling NaNs with payloads
    0x00400000U, 0xC0490FDBU,  // a subnormal, -pi
}};

enum class Class { kZero, kPositive, kNegative, kNaN };

Class class_of(std::uint32_t bits) {
  const std::uint32_t exponent = (bits >> 23U) & 0xFFU;
  const std::uint32_t fraction = bits & 0x7FFFFFU;
  if (exponent == 0xFFU && fraction != 0U) {
    return Class::kNaN;
  }
  if (exponent == 0U && fraction == 0U) {
    return Class::kZero;
  }
  return (bits >> 31U) != 0U ? Class::kNegative : Class::kPositive;
}

// The position table, by class.
int expected_code(std::uint32_t x, std::uint32_t y) {
  const Class cx = class_of(x);
  const Class cy = class_of(y);
  if (cx == Class::kZero && cy == Class::kZero) {
    return 0;
  }
  if (cx == Class::kZero || cy == Class::kZero || cx == Class::kNaN || cy == Class::kNaN) {
    return 5;
  }
  if (cy == Class::kPositive) {
    return cx == Class::kPositive ? 1 : 2;
  }
  return cx == Class::kNegative ? 3 : 4;
}

struct Pair {
  std::uint32_t x;
  std::uint32_t y;
};

std::vector<Pair> sample() {
  std::vector<Pair> pairs;
  for (const std::uint32_t x : kSpecialBits) {
    for (const std::uint32_t y : kSpecialBits) {
      pairs.push_back({x, y});
    }
  }
  // Random bit patterns, half of them with a special value on one side.
  std::uint32_t state = 20270101U;
  const auto next = [&state] {
    state = state * 1664525U + 1013904223U;
    return state;
  };
  for (int i = 0; i < 4096; ++i) {
    Pair pair{next(), next()};
    if (i % 2 == 1) {
      const std::uint32_t special = kSpecialBits.at(next() % kSpecialBits.size());
      ((next() & 1U) != 0U ? pair.x : pair.y) = special;
    }
    pairs.push_back(pair);
  }
  return pairs;
}

// Copied in by their bits, so that no float operation touches them.
std::vector<plane::Point> points_of(const std::vector<Pair>& pairs) {
  std::vector<plane::Point> points(pairs.size());
  static_assert(sizeof(plane::Point) == sizeof(Pair), "a point is two floats");
  std::memcpy(static_cast<void*>(points.data()), pairs.data(), pairs.size() * sizeof(Pair));
  return points;
}

// Out of line, and taking the point where it lies: GCC would otherwise pass
// the coordinates by value, which on x87 loads them into its registers, and
// that load raises FE_INVALID on a signalling NaN before any classifying.
#if defined(__GNUC__) && !defined(__clang__)
__attribute__((noipa))
#elif defined(__GNUC__)
__attribute__((noinline))
#endif
int one_point(const plane::Point& point) {
  return point.quadrant();
}

#if defined(__GNUC__)
__attribute__((noinline))
#endif
void in_a_loop(const std::vector<plane::Point>& points, std::vector<int>& codes) {
  for (std::size_t i = 0; i < points.size(); ++i) {
    codes[i] = points[i].quadrant();
  }
}

// The hand kernel that the benchmark and point_mca.py weigh quadrants
// against on this target, run over points: its name, or nullptr where there
// is none.
const char* by_hand(const std::vector<plane::Point>& points, std::vector<int>& codes) {
#if __cplusplus >= 201703L
  plane::hand::kTargetKernel.classify(points.data(), codes.data(), points.size());
  return plane::hand::kTargetKernel.name;
#else
  static_cast<void>(points), static_cast<void>(codes);
  return nullptr;
#endif
}

int wrong = 0;

void expect(const char* how, const char* mode, const Pair& pair, int code) {
  const int expected = expected_code(pair.x, pair.y);
  if (code != expected && ++wrong <= 20) {
    std::cout << how << ", " << mode << ": (" << std::hex << std::setw(8) << std::setfill('0')
              << pair.x << ", " << std::setw(8) << pair.y << std::dec << ") gives " << code
              << ", not " << expected << "\n";
  }
}

void expect_each(const char* how, const char* mode, const std::vector<Pair>& pairs,
                 const std::vector<int>& codes) {
  for (std::size_t i = 0; i < pairs.size(); ++i) {
    expect(how, mode, pairs[i], codes[i]);
  }
}

// A way to classify a batch: quadrants as every caller gets it, and on x86
// and POWER each of its paths, called by its level, where the processor and
// the operating system support it.
struct Batch {
  const char* name;
  int* (*classify)(const plane::Point* first, const plane::Point* last, int* out);
  bool runs_here;
};

std::vector<Batch> batches() {
  std::vector<Batch> all{{"by quadrants", plane::quadrants, true}};
#if PLANE_X86_PATHS
  namespace batch = plane::batch;
  using batch::x86::Level;
  const Level here = batch::x86::level();
  all.push_back({"by the scalar loop", batch::scalar::quadrants, true});
  all.push_back({"by the SSE2 path", batch::sse2::quadrants, here >= Level::kSse2});
  all.push_back({"by the AVX2 path", batch::avx2::quadrants, here >= Level::kAvx2});
  all.push_back({"by the AVX-512 path", batch::avx512::quadrants, here >= Level::kAvx512});
  all.push_back({"by the AVX-512 path, streamed past the caches", batch::avx512::quadrants_streamed,
                 here >= Level::kAvx512});
#elif PLANE_POWER_PATHS
  namespace vsx = plane::batch::vsx;
  all.push_back({"by the POWER8 path", vsx::power8::quadrants, true});
  all.push_back({"by the POWER9 path", vsx::power9::quadrants, vsx::has_power9()});
#endif
  return all;
}

// The batch over all the pairs, and over every length up to 40 from every
// start up to 7, into codes with a guard on each side that must stay as it
// is.
void expect_batch(const Batch& batch, const char* mode, const std::vector<Pair>& pairs,
                  const std::vector<plane::Point>& points) {
  std::vector<int> codes(pairs.size());
  const auto count = static_cast<std::ptrdiff_t>(points.size());
  batch.classify(points.data(), std::next(points.data(), count), codes.data());
  expect_each(batch.name, mode, pairs, codes);
  constexpr int kGuard = -7;
  for (std::ptrdiff_t start = 0; start < 8; ++start) {
    for (std::ptrdiff_t length = 0; length <= 40; ++length) {
      std::vector<int> out(static_cast<std::size_t>(length) + 2, kGuard);
      const plane::Point* const first = std::next(points.data(), start);
      int* const end = batch.classify(first, std::next(first, length), std::next(out.data()));
      if (end != std::next(out.data(), length + 1) || out.front() != kGuard ||
          out.back() != kGuard) {
        std::cout << batch.name << ", " << mode << ": " << length << " points from " << start
                  << " end or write in the wrong place\n";
        ++wrong;
      }
      for (std::ptrdiff_t i = 0; i < length; ++i) {
        expect(batch.name, mode, pairs.at(static_cast<std::size_t>(start + i)),
               out.at(static_cast<std::size_t>(i + 1)));
      }
    }
  }
}

#if defined(__linux__)
// Every length up to 40 whose points end, and whose codes end, where a page
// no one may read begins: a path that read or wrote a byte past either, as
// a whole vector at the end of a batch would, ends the test with SIGSEGV.
void expect_nothing_past_the_end(const Batch& batch, const std::vector<plane::Point>& points) {
  const auto page = static_cast<std::size_t>(sysconf(_SC_PAGESIZE));
  void* const mapped =
      mmap(nullptr, 4 * page, PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS, -1, 0);
  if (mapped == MAP_FAILED) {
    std::cout << "no pages to place a batch at the end of\n";
    ++wrong;
    return;
  }
  auto* const bytes = static_cast<unsigned char*>(mapped);
  mprotect(std::next(bytes, static_cast<std::ptrdiff_t>(page)), page, PROT_NONE);
  mprotect(std::next(bytes, static_cast<std::ptrdiff_t>(3 * page)), page, PROT_NONE);
  for (std::size_t length = 1; length <= 40; ++length) {
    // Through void*: the pages start aligned, and so do these places.
    auto* const first = static_cast<plane::Point*>(static_cast<void*>(
        std::next(bytes, static_cast<std::ptrdiff_t>(page - length * sizeof(plane::Point)))));
    auto* const out = static_cast<int*>(static_cast<void*>(
        std::next(bytes, static_cast<std::ptrdiff_t>(3 * page - length * sizeof(int)))));
    std::memcpy(first, points.data(), length * sizeof(plane::Point));
    batch.classify(first, std::next(first, static_cast<std::ptrdiff_t>(length)), out);
    for (std::size_t i = 0; i < length; ++i) {
      if (*std::next(out, static_cast<std::ptrdiff_t>(i)) != points[i].quadrant()) {
        std::cout << batch.name << ": " << length << " points at a page's end: code " << i
                  << " wrong\n";
        ++wrong;
      }
    }
  }
  munmap(mapped, 4 * page);
}
#endif

// Every pass over the pairs; the flags are cleared before and read after.
void check(const char* mode, const std::vector<Pair>& pairs) {
  const int wrong_before = wrong;
  const std::vector<plane::Point> points = points_of(pairs);
  std::feclearexcept(FE_ALL_EXCEPT);
  for (std::size_t i = 0; i < pairs.size(); ++i) {
    expect("one at a time", mode, pairs[i], one_point(points[i]));
  }
  std::vector<int> codes(pairs.size());
  in_a_loop(points, codes);
  expect_each("in a loop", mode, pairs, codes);
  if (const char* kernel = by_hand(points, codes)) {
    expect_each(kernel, mode, pairs, codes);
  }
  for (const Batch& batch : batches()) {
    if (batch.runs_here) {
      expect_batch(batch, mode, pairs, points);
#if defined(__linux__)
      expect_nothing_past_the_end(batch, points);
#endif
    }
  }
  if (wrong != wrong_before) {
    std::cout << mode << ": " << wrong - wrong_before << " codes wrong\n";
  }
#if PLANE_HAS_FLAGS
  const int raised = std::fetestexcept(FE_ALL_EXCEPT);
  if (raised != 0) {
    std::cout << mode << ": classifying raised" << ((raised & FE_INVALID) != 0 ? " FE_INVALID" : "")
              << ((raised & FE_DIVBYZERO) != 0 ? " FE_DIVBYZERO" : "")
              << ((raised & FE_OVERFLOW) != 0 ? " FE_OVERFLOW" : "")
              << ((raised & FE_UNDERFLOW) != 0 ? " FE_UNDERFLOW" : "")
              << ((raised & FE_INEXACT) != 0 ? " FE_INEXACT" : "") << "\n";
    ++wrong;
  }
#endif
}

// Why the sticky flags cannot be read here, or nullptr when they can: 0/0
// must raise FE_INVALID, and clearing the flags must then clear it.
const char* why_flags_cannot_be_read() {
#if !PLANE_HAS_FLAGS
  return nullptr;
#else
  std::feclearexcept(FE_ALL_EXCEPT);
  volatile float zero = 0.0F;
  volatile float quotient = zero / zero;
  static_cast<void>(quotient);
  if (std::fetestexcept(FE_INVALID) == 0) {
    return "0/0 raised no FE_INVALID: the flags cannot be read here";
  }
  std::feclearexcept(FE_ALL_EXCEPT);
  if (std::fetestexcept(FE_ALL_EXCEPT) != 0) {
    return "the flags stay raised once cleared: this processor, or the emulator's model of it, "
           "ignores writes to the floating-point status, so no pass can tell what classifying "
           "raises (qemu names the processor to emulate in cmake/debian-architectures.txt)";
  }
  return nullptr;
#endif
}

// Turns flush-to-zero (and denormals-are-zero on x86) on: the name of the
// mode, or nullptr where the target has none that this test sets.
const char* flush_subnormals() {
#if defined(__SSE2__) || defined(_M_X64)
  _mm_setcsr(_mm_getcsr() | 0x8040U);  // FTZ and DAZ
  return "flush-to-zero, denormals-are-zero";
#elif defined(__aarch64__)
  std::uint64_t fpcr = 0;
  __asm__ volatile("mrs %0, fpcr" : "=r"(fpcr));
  fpcr |= std::uint64_t{1} << 24U;  // FZ
  __asm__ volatile("msr fpcr, %0" : : "r"(fpcr));
  return "flush-to-zero";
#elif defined(__arm__) && defined(__ARM_FP)
  std::uint32_t fpscr = 0;
  __asm__ volatile("vmrs %0, fpscr" : "=r"(fpscr));
  fpscr |= std::uint32_t{1} << 24U;  // FZ
  __asm__ volatile("vmsr fpscr, %0" : : "r"(fpscr));
  return "flush-to-zero";
#else
  return nullptr;
#endif
}

// Constant evaluation gives the table's codes too.
constexpr float kMinSubnormal = 1.40129846e-45F;
static_assert(plane::Point{kMinSubnormal, -kMinSubnormal}.quadrant() == 4,
              "a subnormal has its sign");
static_assert(plane::Point{-0.0F, kMinSubnormal}.quadrant() == 5, "a subnormal is not 0");
static_assert(plane::Point{-0.0F, 0.0F}.quadrant() == 0, "-0 is 0");

}  // namespace

int main() {
  if (const char* why = why_flags_cannot_be_read()) {
    std::cout << why << "\n";
    return 1;
  }
  for (const Batch& batch : batches()) {
    std::cout << (batch.runs_here ? "ran: "
                                  : "left out, as this processor or its system lacks it: ")
              << batch.name << "\n";
  }
  const std::vector<Pair> pairs = sample();
  check("as started", pairs);
  if (const char* mode = flush_subnormals()) {
    check(mode, pairs);
  } else {
    std::cout << "no flush-to-zero mode is set on this target\n";
  }
  if (wrong != 0) {
    std::cout << wrong << " wrong\n";
    return 1;
  }
  std::cout << pairs.size() << " pairs: the table's codes, "
            << (PLANE_HAS_FLAGS != 0 ? "no flag raised"
                                     : "on a target that has no floating-point flags")
            << "\n";
  return 0;
}
