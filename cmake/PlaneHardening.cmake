# How a program is linked statically and hardened: what the target's
# toolchain really gives, found by linking and running probes.
include_guard(GLOBAL)
include(CheckCXXSourceRuns)

# plane_link_static_hardened(<program> [<library>...]): links <program>
# statically, in the strongest form that links and runs here: a static PIE,
# loaded at a random address (some architectures' C libraries have none:
# docs/releases.md lists what each gives), otherwise a plain static
# program. Both have their relocations read-only once bound at the start,
# the stack protector and fortified calls, for the program and the
# libraries given. Packed relative relocations (DT_RELR), where the linker
# makes them rather than ignoring the flag, cut the cost of relocating a
# static PIE at the start by about a third. The flags are kept on the
# program's PLANE_HARDENING_FLAGS, so that a benchmark can build its
# yardstick with them, and the kind, static-pie or static, in
# PLANE_STATIC_KIND, for the tests.
function(plane_link_static_hardened program)
  set(protections -fstack-protector-strong -D_FORTIFY_SOURCE=2)
  set(CMAKE_REQUIRED_FLAGS "-fPIE ${protections}")
  set(CMAKE_REQUIRED_LINK_OPTIONS -static-pie)
  check_cxx_source_runs("int main() { return 0; }" PLANE_HAS_STATIC_PIE)
  unset(CMAKE_REQUIRED_FLAGS)
  unset(CMAKE_REQUIRED_LINK_OPTIONS)
  if(PLANE_HAS_STATIC_PIE)
    set(PLANE_STATIC_KIND static-pie)
    set(compile -fPIE ${protections})
    set(link -static-pie -Wl,-z,relro,-z,now)
    if(NOT DEFINED PLANE_HAS_PACKED_RELOCATIONS)
      try_compile(relr SOURCE_FROM_CONTENT relr.cpp "int main() { return 0; }"
        COMPILE_DEFINITIONS -fPIE
        LINK_OPTIONS -static-pie -Wl,-z,pack-relative-relocs
        OUTPUT_VARIABLE relr_output)
      if(relr AND NOT relr_output MATCHES "pack-relative-relocs ignored")
        set(relr ON)
      else()
        set(relr OFF)
      endif()
      set(PLANE_HAS_PACKED_RELOCATIONS ${relr} CACHE INTERNAL
        "The linker makes packed relative relocations")
    endif()
    if(PLANE_HAS_PACKED_RELOCATIONS)
      list(APPEND link -Wl,-z,pack-relative-relocs)
    endif()
    set(described "a static PIE, RELRO, BIND_NOW")
  else()
    set(PLANE_STATIC_KIND static)
    set(PLANE_HAS_PACKED_RELOCATIONS OFF)
    set(compile ${protections})
    set(link -static -Wl,-z,relro,-z,now)
    set(described "a static program (no static PIE here), RELRO")
  endif()
  if(PLANE_HAS_PACKED_RELOCATIONS)
    string(APPEND described ", packed relocations")
  endif()
  message(STATUS "point is ${described}, the stack protector, _FORTIFY_SOURCE=2")
  foreach(target IN ITEMS ${program} ${ARGN})
    target_compile_options(${target} PRIVATE ${compile})
  endforeach()
  target_link_options(${program} PRIVATE ${link})
  set_property(TARGET ${program} PROPERTY PLANE_HARDENING_FLAGS ${compile} ${link})
  set(PLANE_STATIC_KIND ${PLANE_STATIC_KIND} PARENT_SCOPE)
endfunction()
