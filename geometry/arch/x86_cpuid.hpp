// What the x86 paths ask the processor through CPUID: its registers, and
// the size of its largest cache, from which the AVX-512 path streams its
// codes. Included by x86.hpp and x86_avx512.hpp.
#ifndef PLANE_GEOMETRY_ARCH_X86_CPUID_HPP_
#define PLANE_GEOMETRY_ARCH_X86_CPUID_HPP_

#include "scalar.hpp"

// C++14 has no nested namespace definitions.
namespace plane {  // NOLINT(modernize-concat-nested-namespaces)
inline namespace PLANE_BATCH_LEVEL {
namespace batch {  // NOLINT(modernize-concat-nested-namespaces)
namespace x86 {

// NOLINTBEGIN(readability-magic-numbers,cppcoreguidelines-avoid-magic-numbers,hicpp-no-assembler)
struct Registers {
  unsigned int eax;
  unsigned int ebx;
  unsigned int ecx;
  unsigned int edx;
};

inline Registers cpuid(unsigned int leaf, unsigned int subleaf = 0) noexcept {
  Registers r{};
  __asm__("cpuid" : "=a"(r.eax), "=b"(r.ebx), "=c"(r.ecx), "=d"(r.edx) : "a"(leaf), "c"(subleaf));
  return r;
}

// The size in bytes of the largest cache that the CPUID leaf of
// deterministic cache parameters describes, 0 where it describes none.
inline unsigned long long largest_cache_of(unsigned int leaf) noexcept {
  unsigned long long largest = 0;
  if (cpuid(leaf & 0x80000000U).eax < leaf) {
    return largest;
  }
  for (unsigned int index = 0; index < 16; ++index) {
    const Registers cache = cpuid(leaf, index);
    if ((cache.eax & 0x1FU) == 0U) {
      break;
    }
    const unsigned long long bytes = static_cast<unsigned long long>((cache.ebx >> 22U) + 1U) *
                                     (((cache.ebx >> 12U) & 0x3FFU) + 1U) *
                                     ((cache.ebx & 0xFFFU) + 1U) * (cache.ecx + 1ULL);
    largest = bytes > largest ? bytes : largest;
  }
  return largest;
}

// The size in bytes of the largest cache, as Intel's processors tell it
// (leaf 4) or AMD's (leaf 0x8000001D).
inline unsigned long long largest_cache() noexcept {
  const unsigned long long intel = largest_cache_of(4U);
  const unsigned long long amd = largest_cache_of(0x8000001DU);
  return intel > amd ? intel : amd;
}

// The batch from which the AVX-512 path streams its codes past the caches:
// one whose points and codes (12 bytes a point) fill the largest cache
// twice over, as glibc's memcpy streams a copy larger than its share of
// the last-level cache; where CPUID describes no cache, none. Asked the
// first time, out of line and cold, and kept in Choice, which every unit
// shares (none as the largest count).
__attribute__((noinline, cold)) inline long long ask_stream_from() noexcept {
  const unsigned long long cache = largest_cache();
  const long long from = cache == 0 ? __LONG_LONG_MAX__ : static_cast<long long>(2 * cache / 12);
  __atomic_store_n(&detail::Choice<>::stream_from, from, __ATOMIC_RELAXED);
  return from;
}

inline long long stream_from() noexcept {
  const long long known = __atomic_load_n(&detail::Choice<>::stream_from, __ATOMIC_RELAXED);
  return known != 0 ? known : ask_stream_from();
}

// NOLINTEND(readability-magic-numbers,cppcoreguidelines-avoid-magic-numbers,hicpp-no-assembler)

}  // namespace x86
}  // namespace batch
}  // namespace PLANE_BATCH_LEVEL
}  // namespace plane

#endif  // PLANE_GEOMETRY_ARCH_X86_CPUID_HPP_
