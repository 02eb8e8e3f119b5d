# plane's options, each with its default. The presets set them for the
# builds of the test run; the toolchain files in this folder have their own.

# As the top-level project, plane builds its program, its tests and its
# packages. Added to another project (add_subdirectory, FetchContent), it
# gives that project the library target plane::geometry and nothing else
# unless these options ask for more.
option(PLANE_BUILD_PROGRAM "Build the program point" ${PROJECT_IS_TOP_LEVEL})
option(PLANE_INSTALL "Install plane's files and make its packages" ${PROJECT_IS_TOP_LEVEL})
# The tests are on by default at the top level, where BUILD_TESTING, as
# CTest and Debian's tools set it, also turns them off; added to another
# project, plane registers none unless asked.
set(plane_testing_default OFF)
if(PROJECT_IS_TOP_LEVEL)
  set(plane_testing_default ON)
  if(DEFINED BUILD_TESTING)
    set(plane_testing_default ${BUILD_TESTING})
  endif()
endif()
option(PLANE_BUILD_TESTING "Build and register plane's own tests" ${plane_testing_default})

# Optional parts are off by default, so that a plain configure needs no more
# than CMake, a compiler and, for the tests, GoogleTest and Python; the
# presets turn on what the test run uses.
option(PLANE_BUILD_BENCHMARKS "Build the benchmarks (needs Google Benchmark)" OFF)
if(CMAKE_CROSSCOMPILING)
  set(PLANE_BUILD_BENCHMARKS OFF)
endif()
option(PLANE_MODULE
  "Build and install the C++20 module plane, plane::module (needs CMake 3.28 and Ninja)" OFF)
option(PLANE_STATIC_PROGRAM
  "Link the program statically and hardened, as a static PIE where the target has one" OFF)

set(PLANE_SANITIZE "" CACHE STRING
  "Sanitizers for the project's own code, as for -fsanitize= (address,undefined)")
option(PLANE_BUILD_FUZZERS "Build the libFuzzer targets (clang)" OFF)
option(PLANE_LINT_TESTS "Test that the tree is formatted and clang-tidy clean" OFF)
option(PLANE_VALGRIND_TESTS "Test the program under valgrind (needs valgrind)" OFF)
option(PLANE_DEBIAN_TESTS
  "Build the Debian packages with dpkg-buildpackage and test them (needs debhelper, lintian and devscripts)"
  OFF)
option(PLANE_SIGNING_TESTS
  "Sign a release with keys made for the test and verify it (needs osslsigncode, gpg and openssl)"
  OFF)
option(PLANE_CONSUMER_TESTS
  "Build the header and the package as other projects do: every compiler, standard library and standard, CMake, pkg-config, Meson and add_subdirectory (needs clang, libc++, mingw-w64 and Meson)"
  OFF)
option(PLANE_RELOCATABLE_PKGCONFIG
  "Write plane.pc with its prefix relative to where it lies" OFF)
set(PLANE_RELEASE_PRESET "" CACHE STRING
  "The preset that makes this build's release files, for the reproducibility test")
set(PLANE_FUZZ_SECONDS 60 CACHE STRING "How long the fuzz test runs")
set(PLANE_GOOGLETEST_SOURCE /usr/src/googletest CACHE PATH
  "GoogleTest sources, built for the target when cross-compiling")
