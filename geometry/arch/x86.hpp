// The batch classification on x86 (x86-64 and i386): SSE2, AVX2 and AVX-512
// paths, of which each call runs the widest that both the processor and the
// operating system support, chosen once from CPUID and XGETBV, where the
// unit's flags do not already promise it. Included by geometry/point.hpp.
#ifndef PLANE_GEOMETRY_ARCH_X86_HPP_
#define PLANE_GEOMETRY_ARCH_X86_HPP_

// NOLINTBEGIN(cppcoreguidelines-macro-usage)
#if defined(__AVX512F__) && defined(__AVX512BW__) && defined(__AVX512DQ__) && defined(__AVX512VL__)
#define PLANE_FLAGS_PROMISE_AVX512 1
#endif

// The paths whose instruction set the unit's flags do not promise are
// compiled with a target attribute, which GCC cannot yet put in a module
// (GCC 14 stops with an internal error in core_vals, the global module
// fragment included): there, and where the flags promise AVX-512, the flags
// alone choose.
#if !defined(PLANE_FLAGS_PROMISE_AVX512) && \
    !(defined(__GNUC__) && !defined(__clang__) && defined(__cpp_modules))
#define PLANE_X86_CHOOSES 1
#endif

// The instruction sets that the unit's flags let the compiler use anywhere,
// the highest first: any function below may hold them; and whether it
// chooses.
#if defined(PLANE_FLAGS_PROMISE_AVX512)
#define PLANE_BATCH_LEVEL x86_avx512
#elif defined(PLANE_X86_CHOOSES) && defined(__AVX512F__)
#define PLANE_BATCH_LEVEL x86_avx512f
#elif defined(PLANE_X86_CHOOSES) && defined(__AVX2__)
#define PLANE_BATCH_LEVEL x86_avx2
#elif defined(PLANE_X86_CHOOSES) && defined(__AVX__)
#define PLANE_BATCH_LEVEL x86_avx
#elif defined(PLANE_X86_CHOOSES) && defined(__SSE4_1__)
#define PLANE_BATCH_LEVEL x86_sse4_1
#elif defined(PLANE_X86_CHOOSES) && defined(__SSE2__)
#define PLANE_BATCH_LEVEL x86_sse2
#elif defined(PLANE_X86_CHOOSES)
#define PLANE_BATCH_LEVEL x86_no_sse2
#elif defined(__AVX512F__)
#define PLANE_BATCH_LEVEL x86_avx512f_fixed
#elif defined(__AVX2__)
#define PLANE_BATCH_LEVEL x86_avx2_fixed
#elif defined(__AVX__)
#define PLANE_BATCH_LEVEL x86_avx_fixed
#elif defined(__SSE4_1__)
#define PLANE_BATCH_LEVEL x86_sse4_1_fixed
#elif defined(__SSE2__)
#define PLANE_BATCH_LEVEL x86_sse2_fixed
#else
#define PLANE_BATCH_LEVEL x86_no_sse2_fixed
#endif

// Each path is compiled for its own instruction set, named on it where the
// unit's flags do not already name it.
#if defined(__SSE2__)
#define PLANE_TARGET_SSE2
#else
#define PLANE_TARGET_SSE2 __attribute__((target("sse2")))
#endif
#if defined(__AVX2__)
#define PLANE_TARGET_AVX2
#else
#define PLANE_TARGET_AVX2 __attribute__((target("avx2")))
#endif
#if defined(PLANE_FLAGS_PROMISE_AVX512)
#define PLANE_TARGET_AVX512
#else
#define PLANE_TARGET_AVX512 __attribute__((target("avx512f,avx512bw,avx512dq,avx512vl")))
#endif
// NOLINTEND(cppcoreguidelines-macro-usage)

#include "scalar.hpp"
#include "x86_cpuid.hpp"
#if defined(PLANE_X86_CHOOSES) || defined(PLANE_FLAGS_PROMISE_AVX512)
#include "x86_avx512.hpp"
#elif defined(__AVX2__)
#include "x86_avx2.hpp"
#elif defined(__SSE2__)
#include "x86_sse2.hpp"
#endif

// C++14 has no nested namespace definitions.
namespace plane {  // NOLINT(modernize-concat-nested-namespaces)
inline namespace PLANE_BATCH_LEVEL {
namespace batch {  // NOLINT(modernize-concat-nested-namespaces)
namespace x86 {

// NOLINTBEGIN(readability-magic-numbers,cppcoreguidelines-avoid-magic-numbers,hicpp-no-assembler)

// The paths, the narrowest first; 0 is kept for "not yet known".
enum class Level : int { kScalar = 1, kSse2, kAvx2, kAvx512 };

// What the choice reads of the processor: CPUID's highest basic leaf (0
// where there is no CPUID), leaf 1's ECX and EDX, leaf 7's EBX, and XCR0,
// the register states the operating system saves (0 where it has not
// enabled XSAVE). Each field is 0 until read, so that a row that names
// only some of them (a test's table, say) leaves the rest as none.
struct Processor {
  unsigned int max_leaf = 0;
  unsigned int leaf1_ecx = 0;
  unsigned int leaf1_edx = 0;
  unsigned int leaf7_ebx = 0;
  unsigned long long xcr0 = 0;
};

// The widest path that the processor runs and whose registers the operating
// system saves: AVX2 needs the AVX and YMM states (XCR0 bits 1 and 2),
// AVX-512 F, BW, DQ and VL also the opmask and ZMM states (bits 5 to 7).
constexpr Level level_of(const Processor& cpu) noexcept {
  constexpr unsigned int kSse2 = 1U << 26U;        // leaf 1 EDX
  constexpr unsigned int kOsxsave = 1U << 27U;     // leaf 1 ECX
  constexpr unsigned int kAvx = 1U << 28U;         // leaf 1 ECX
  constexpr unsigned int kAvx2 = 1U << 5U;         // leaf 7 EBX
  constexpr unsigned int kAvx512 = (1U << 16U)     // F
                                   | (1U << 17U)   // DQ
                                   | (1U << 30U)   // BW
                                   | (1U << 31U);  // VL
  constexpr unsigned long long kYmmState = 0x6U;
  constexpr unsigned long long kZmmState = 0xE6U;
  if (cpu.max_leaf < 1 || (cpu.leaf1_edx & kSse2) == 0U) {
    return Level::kScalar;
  }
  const bool avx = (cpu.leaf1_ecx & (kOsxsave | kAvx)) == (kOsxsave | kAvx) &&
                   (cpu.xcr0 & kYmmState) == kYmmState && cpu.max_leaf >= 7;
  if (!avx || (cpu.leaf7_ebx & kAvx2) == 0U) {
    return Level::kSse2;
  }
  if ((cpu.leaf7_ebx & kAvx512) == kAvx512 && (cpu.xcr0 & kZmmState) == kZmmState) {
    return Level::kAvx512;
  }
  return Level::kAvx2;
}

// This processor, as level_of reads it.
inline Processor this_processor() noexcept {
  Processor cpu{};
#if defined(__i386__)
  // CPUID is there where the ID flag of EFLAGS can be changed.
  unsigned int changed = 0;
  unsigned int before = 0;
  __asm__(
      "pushfl\n\tpushfl\n\tpopl %0\n\tmovl %0, %1\n\txorl $0x200000, %0\n\tpushl %0\n\tpopfl\n\t"
      "pushfl\n\tpopl %0\n\tpopfl"
      : "=&r"(changed), "=&r"(before));
  if (((changed ^ before) & 0x200000U) == 0U) {
    return cpu;
  }
#endif
  cpu.max_leaf = cpuid(0).eax;
  if (cpu.max_leaf >= 1) {
    const Registers leaf1 = cpuid(1);
    cpu.leaf1_ecx = leaf1.ecx;
    cpu.leaf1_edx = leaf1.edx;
  }
  if (cpu.max_leaf >= 7) {
    cpu.leaf7_ebx = cpuid(7).ebx;
  }
  if ((cpu.leaf1_ecx & (1U << 27U)) != 0U) {
    unsigned int low = 0;
    unsigned int high = 0;
    __asm__("xgetbv" : "=a"(low), "=d"(high) : "c"(0U));
    cpu.xcr0 = (static_cast<unsigned long long>(high) << 32U) | low;
  }
  return cpu;
}

// The widest path of this processor, asked once, by choose(): out of line,
// and cold.
inline int probe() noexcept { return static_cast<int>(level_of(this_processor())); }

// The path that the run-time choice takes: the processor's widest, or the
// cap if it is narrower.
inline Level level() noexcept { return static_cast<Level>(chosen<probe>()); }

// The path that the unit's flags promise, which runs whatever the
// processor, and the shortest batch worth the run-time choice: a vector of
// the widest path, or, where the flags promise no vectors at all, one of
// SSE2's. Shorter batches ask nothing of the processor.
#if defined(PLANE_FLAGS_PROMISE_AVX512)
constexpr Level kPromised = Level::kAvx512;
#elif defined(__AVX2__)
constexpr Level kPromised = Level::kAvx2;
#elif defined(__SSE2__)
constexpr Level kPromised = Level::kSse2;
#else
constexpr Level kPromised = Level::kScalar;
#endif
#if defined(PLANE_X86_CHOOSES) && defined(__SSE2__)
constexpr detail::Offset kChoiceFrom = avx512::kPoints;
#elif defined(PLANE_X86_CHOOSES)
constexpr detail::Offset kChoiceFrom = sse2::kPoints;
#endif

// The name of each path, as quadrants_path gives it and cap_quadrants takes
// it.
constexpr const char* name_of(Level path) noexcept {
  return path == Level::kAvx512 ? "avx512"
         : path == Level::kAvx2 ? "avx2"
         : path == Level::kSse2 ? "sse2"
                                : "scalar";
}
inline const char* name_of_level(int level) noexcept { return name_of(static_cast<Level>(level)); }

// The path that a batch of kChoiceFrom points or more runs.
inline const char* path() noexcept {
#if defined(PLANE_X86_CHOOSES)
  const Level chosen = level();
  return name_of(chosen > kPromised ? chosen : kPromised);
#else
  return name_of(kPromised);
#endif
}

// Caps the run-time choice at the path named widest, or lifts the cap
// where widest is null; false, and nothing changed, where it names no path.
inline bool cap(const char* widest) noexcept {
  return cap_at_name(widest, name_of_level, static_cast<int>(Level::kAvx512));
}

// Writes the codes of [first, last) from out on; returns their end: by the
// widest path of this processor that is wider than the flags promise, or
// by the path that they promise. A batch shorter than kChoiceFrom is left
// to the path that the flags promise, inline, and asks nothing of the
// processor.
__attribute__((always_inline)) inline int* quadrants(const Point* first, const Point* last,
                                                     int* out) noexcept {
#if defined(PLANE_FLAGS_PROMISE_AVX512)
  return avx512::quadrants(first, last, out);
#else
#if defined(PLANE_X86_CHOOSES)
  if (last - first >= kChoiceFrom) {
    const Level here = level();
    if (here >= Level::kAvx512) {
      return avx512::quadrants(first, last, out);
    }
#if !defined(__AVX2__)
    if (here >= Level::kAvx2) {
      return avx2::quadrants(first, last, out);
    }
#endif
#if !defined(__SSE2__)
    if (here >= Level::kSse2) {
      return sse2::quadrants(first, last, out);
    }
#endif
  }
#endif
#if defined(__AVX2__)
  return avx2::quadrants(first, last, out);
#elif defined(__SSE2__)
  return sse2::quadrants(first, last, out);
#else
  return scalar::quadrants(first, last, out);
#endif
#endif
}

// NOLINTEND(readability-magic-numbers,cppcoreguidelines-avoid-magic-numbers,hicpp-no-assembler)

}  // namespace x86
}  // namespace batch
}  // namespace PLANE_BATCH_LEVEL
}  // namespace plane

#undef PLANE_TARGET_SSE2
#undef PLANE_TARGET_AVX2
#undef PLANE_TARGET_AVX512
#undef PLANE_FLAGS_PROMISE_AVX512
#undef PLANE_X86_CHOOSES

#endif  // PLANE_GEOMETRY_ARCH_X86_HPP_
