# Test helpers, and plane_add_test, the one way the tree registers a test.
# Natively each GoogleTest case is its own CTest test; under an emulator
# (wine, qemu-user) each test program is one test, and under wine all of
# them share one prepared wine prefix and one running wineserver.

# A cross build that names no emulator, such as Debian's cross build of
# the packages, runs Linux programs under qemu-user; without qemu-user it
# has no tests.
if(CMAKE_CROSSCOMPILING AND NOT CMAKE_CROSSCOMPILING_EMULATOR AND CMAKE_SYSTEM_NAME STREQUAL "Linux")
  include(${CMAKE_CURRENT_LIST_DIR}/PlaneQemu.cmake)
  set(target ${CMAKE_CXX_LIBRARY_ARCHITECTURE})
  plane_qemu_emulator(emulator "${target}")
  if(NOT target OR NOT emulator)
    message(WARNING "The tests are left out: they run the programs built for ${target} "
      "under qemu-user, and there is none for it (Debian's qemu-user has it)")
    set(PLANE_BUILD_TESTING OFF)
    return()
  endif()
  set(CMAKE_CROSSCOMPILING_EMULATOR ${emulator})
endif()

if(CMAKE_CROSSCOMPILING)
  # GoogleTest's own options, set for its folder alone and kept out of the
  # cache of whatever project plane is built in.
  set(CMAKE_POLICY_DEFAULT_CMP0077 NEW)
  set(BUILD_GMOCK OFF)
  set(INSTALL_GTEST OFF)
  add_subdirectory(${PLANE_GOOGLETEST_SOURCE} ${PROJECT_BINARY_DIR}/googletest
    EXCLUDE_FROM_ALL SYSTEM)
  if(WIN32)
    # GoogleTest's customisation header for the win32 thread model, found
    # before its own empty one: it includes it with quotes, so a quote
    # folder comes first.
    target_compile_options(gtest PUBLIC
      "-iquote${PROJECT_SOURCE_DIR}/windows/googletest")
  endif()
else()
  find_package(GTest REQUIRED)
endif()
include(GoogleTest)
include(${CMAKE_CURRENT_LIST_DIR}/PlanePython.cmake)
set(PLANE_PYTHON_MODULES pytest)
set(has_pytest TRUE)
plane_has_modules(has_pytest ${PLANE_PYTHON})
if(NOT has_pytest)
  message(FATAL_ERROR "The test drivers run under pytest, which ${PLANE_PYTHON} lacks: "
    "install Debian's python3-pytest (tools/install-deps.sh does), or configure with "
    "-DPLANE_BUILD_TESTING=OFF")
endif()
if(PLANE_VALGRIND_TESTS)
  find_program(PLANE_VALGRIND valgrind REQUIRED)
endif()

# The driver option that names the command running the test programs, in
# `result` (nothing natively): under wine, with a Windows version (winxp),
# in the prefix that presents itself as that Windows.
function(plane_emulator_option result)
  set(emulator ${CMAKE_CROSSCOMPILING_EMULATOR})
  if(PLANE_WINE_PREFIX AND ARGC GREATER 1)
    set(emulator ${PROJECT_SOURCE_DIR}/windows/wine-session.sh exec ${PLANE_WINE_PREFIX}-${ARGV1})
  endif()
  set(option)
  if(emulator)
    list(JOIN emulator " " emulator)
    set(option "--emulator=${emulator}")
  endif()
  set(${result} ${option} PARENT_SCOPE)
endfunction()

# Gives the test `name` the wine session, when tests run under wine; with a
# Windows version (winxp), the session of the prefix that presents itself
# as that Windows.
function(plane_use_emulator name)
  if(PLANE_WINE_PREFIX)
    set(fixture wine)
    if(ARGC GREATER 1)
      set(fixture wine_${ARGV1})
    endif()
    set_tests_properties(${name} PROPERTIES FIXTURES_REQUIRED ${fixture})
  endif()
endfunction()

# plane_add_test(<name> <kind> ...): registers a test, every test of the
# tree being registered here, of one of these kinds:
#   GTEST <target>: a GoogleTest program; natively each of its cases is a
#     test of its own, named by the case; under an emulator the program is
#     the test <name>.
#   PROGRAM <target> [ARGS <argument>...]: a program of the build, run
#     under the emulator where there is one.
#   PYTEST <script> [PROGRAM <target>] [EMULATED] [WINDOWS <version>]
#     [ARGS <argument>...]: the pytest driver <script>, the harness's
#     options (conftest.py) among its arguments; with PROGRAM, of that
#     program, run under the emulator; with EMULATED, the driver runs the
#     build's programs under the emulator itself; WINDOWS picks the wine
#     session of that Windows version (winxp).
#   COMMAND <command> [<argument>...]: a command run on the host.
# A test whose work takes longer than the test presets' default timeout
# (120 s, as a slow or 2-core machine runs it) names its own: TIMEOUT
# <seconds>.
function(plane_add_test name)
  cmake_parse_arguments(PARSE_ARGV 1 arg "EMULATED" "GTEST;PROGRAM;PYTEST;WINDOWS;TIMEOUT"
    "ARGS;COMMAND")
  if(arg_UNPARSED_ARGUMENTS)
    message(FATAL_ERROR "plane_add_test(${name}): unknown arguments ${arg_UNPARSED_ARGUMENTS}")
  endif()
  if(arg_GTEST)
    if(CMAKE_CROSSCOMPILING)
      add_test(NAME ${name} COMMAND ${arg_GTEST})
      plane_use_emulator(${name})
    else()
      gtest_discover_tests(${arg_GTEST} DISCOVERY_MODE PRE_TEST)
    endif()
  elseif(arg_PYTEST)
    set(options)
    if(arg_PROGRAM)
      set(target linux)
      if(WIN32)
        set(target windows)
      endif()
      list(APPEND options --program=$<TARGET_FILE:${arg_PROGRAM}> --target=${target})
    endif()
    if(arg_PROGRAM OR arg_EMULATED)
      plane_emulator_option(emulator ${arg_WINDOWS})
      list(APPEND options ${emulator})
    endif()
    add_test(NAME ${name}
      COMMAND ${PLANE_PYTHON} -m pytest -c ${PROJECT_SOURCE_DIR}/pytest.ini
        --rootdir=${PROJECT_SOURCE_DIR} ${arg_PYTEST} ${options} ${arg_ARGS})
    set_property(TEST ${name} APPEND PROPERTY ENVIRONMENT PYTHONDONTWRITEBYTECODE=1)
    if(arg_PROGRAM OR arg_EMULATED)
      plane_use_emulator(${name} ${arg_WINDOWS})
    endif()
  elseif(arg_PROGRAM)
    add_test(NAME ${name} COMMAND ${arg_PROGRAM} ${arg_ARGS})
    plane_use_emulator(${name})
  elseif(arg_COMMAND)
    add_test(NAME ${name} COMMAND ${arg_COMMAND})
  else()
    message(FATAL_ERROR "plane_add_test(${name}): no GTEST, PROGRAM, PYTEST or COMMAND")
  endif()
  if(arg_TIMEOUT)
    set_tests_properties(${name} PROPERTIES TIMEOUT ${arg_TIMEOUT})
  endif()
endfunction()

# The Windows build's programs run under wine, in a prefix of the build's
# own with a session started for the tests; wine-session.sh gives wine
# its environment.
set(PLANE_WINE_PREFIX)
if(WIN32 AND CMAKE_CROSSCOMPILING)
  if(NOT PLANE_WINE)
    message(FATAL_ERROR "The Windows tests run under wine, and there is none: "
      "tools/install-deps.sh installs it")
  endif()
  set(PLANE_WINE_PREFIX ${PROJECT_BINARY_DIR}/wineprefix)
  set(session ${PROJECT_SOURCE_DIR}/windows/wine-session.sh)
  plane_add_test(wine_session_start COMMAND ${session} start ${PLANE_WINE_PREFIX})
  plane_add_test(wine_session_stop COMMAND ${session} stop ${PLANE_WINE_PREFIX})
  set_tests_properties(wine_session_start PROPERTIES FIXTURES_SETUP wine)
  # What needs wine without the session's server comes after it.
  set_tests_properties(wine_session_stop PROPERTIES
    FIXTURES_CLEANUP wine FIXTURES_SETUP wine_stopped)
  # A second session, on a prefix that presents itself as Windows XP, made
  # from the first one's.
  plane_add_test(wine_winxp_session_start COMMAND ${session} start ${PLANE_WINE_PREFIX} winxp)
  plane_add_test(wine_winxp_session_stop COMMAND ${session} stop ${PLANE_WINE_PREFIX} winxp)
  set_tests_properties(wine_winxp_session_start PROPERTIES
    FIXTURES_SETUP wine_winxp DEPENDS wine_session_start
    PASS_REGULAR_EXPRESSION "Windows 5\\.1\\.")
  set_tests_properties(wine_winxp_session_stop PROPERTIES FIXTURES_CLEANUP wine_winxp)
  # What each test program is run with, unless a test names a Windows
  # version.
  set(CMAKE_CROSSCOMPILING_EMULATOR ${session} exec ${PLANE_WINE_PREFIX})
endif()

# The tree's own checks: its format, its lint, and the tools of its test
# run.
if(PLANE_LINT_TESTS)
  foreach(mode format tidy links shell python map)
    # clang-tidy reads each source with all it includes: minutes on two
    # cores.
    set(timeout)
    if(mode STREQUAL "tidy")
      set(timeout TIMEOUT 600)
    endif()
    plane_add_test(lint_${mode} ${timeout}
      COMMAND ${PROJECT_SOURCE_DIR}/tools/lint.sh ${mode} ${PROJECT_BINARY_DIR})
  endforeach()
  set_tests_properties(lint_python PROPERTIES ENVIRONMENT PYTHON=${PLANE_PYTHON})
  # The tools' own tests, each beside its tool.
  foreach(test IN ITEMS steps lint debian_root release_files buildinfo install_deps verify_release
                        lib/cleanup lib/signatures lib/tagged_source lib/rebuild)
    get_filename_component(name ${test} NAME)
    plane_add_test(${name} PYTEST ${PROJECT_SOURCE_DIR}/tools/${test}_test.py ARGS
      --source-dir=${PROJECT_SOURCE_DIR} --work-dir=${PROJECT_BINARY_DIR}/${name}_test)
  endforeach()
endif()
