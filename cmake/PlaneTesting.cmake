# Test helpers. Natively each GoogleTest case is its own CTest test; under an
# emulator (wine, qemu-user) each test program is one test, and under wine
# all of them share one prepared wine prefix and one running wineserver.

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
  add_test(NAME wine_session_start COMMAND ${session} start ${PLANE_WINE_PREFIX})
  add_test(NAME wine_session_stop COMMAND ${session} stop ${PLANE_WINE_PREFIX})
  set_tests_properties(wine_session_start PROPERTIES FIXTURES_SETUP wine)
  # What needs wine without the session's server comes after it.
  set_tests_properties(wine_session_stop PROPERTIES
    FIXTURES_CLEANUP wine FIXTURES_SETUP wine_stopped)
  # A second session, on a prefix that presents itself as Windows XP, made
  # from the first one's.
  add_test(NAME wine_winxp_session_start COMMAND ${session} start ${PLANE_WINE_PREFIX} winxp)
  add_test(NAME wine_winxp_session_stop COMMAND ${session} stop ${PLANE_WINE_PREFIX} winxp)
  set_tests_properties(wine_winxp_session_start PROPERTIES
    FIXTURES_SETUP wine_winxp DEPENDS wine_session_start
    PASS_REGULAR_EXPRESSION "Windows 5\\.1\\.")
  set_tests_properties(wine_winxp_session_stop PROPERTIES FIXTURES_CLEANUP wine_winxp)
  # What each test program is run with, unless a test names a Windows
  # version.
  set(CMAKE_CROSSCOMPILING_EMULATOR ${session} exec ${PLANE_WINE_PREFIX})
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

# Registers the GoogleTest program `target`.
function(plane_add_gtest target)
  if(CMAKE_CROSSCOMPILING)
    add_test(NAME ${target} COMMAND ${target})
    plane_use_emulator(${target})
  else()
    gtest_discover_tests(${target} DISCOVERY_MODE PRE_TEST)
  endif()
endfunction()

# Registers the pytest driver `script` as the test `name`, with the
# arguments after it (the harness's options are in conftest.py).
function(plane_add_pytest name script)
  add_test(NAME ${name}
    COMMAND ${PLANE_PYTHON} -m pytest -c ${PROJECT_SOURCE_DIR}/pytest.ini
      --rootdir=${PROJECT_SOURCE_DIR} ${script} ${ARGN})
  set_property(TEST ${name} APPEND PROPERTY ENVIRONMENT PYTHONDONTWRITEBYTECODE=1)
endfunction()

# Registers a test that runs `program` through the pytest driver `script`,
# on the host, with the program under the emulator if there is one; a
# Windows version after them picks the emulator's session.
function(plane_add_process_test name script program)
  set(target linux)
  if(WIN32)
    set(target windows)
  endif()
  plane_emulator_option(emulator ${ARGN})
  plane_add_pytest(${name} ${script} --program=$<TARGET_FILE:${program}> --target=${target}
    ${emulator})
  plane_use_emulator(${name} ${ARGN})
endfunction()

# The tree's own checks: its format, its lint, and the tools of its test
# run.
if(PLANE_LINT_TESTS)
  foreach(mode format tidy links shell python map)
    add_test(NAME lint_${mode}
      COMMAND ${PROJECT_SOURCE_DIR}/tools/lint.sh ${mode} ${PROJECT_BINARY_DIR})
  endforeach()
  set_tests_properties(lint_python PROPERTIES ENVIRONMENT PYTHON=${PLANE_PYTHON})
  plane_add_pytest(check_steps ${PROJECT_SOURCE_DIR}/tools/steps_test.py
    --source-dir=${PROJECT_SOURCE_DIR} --work-dir=${PROJECT_BINARY_DIR}/steps_test)
  plane_add_pytest(shell_lint ${PROJECT_SOURCE_DIR}/tools/lint_test.py
    --source-dir=${PROJECT_SOURCE_DIR} --work-dir=${PROJECT_BINARY_DIR}/lint_test)
  plane_add_pytest(debian_root_removal ${PROJECT_SOURCE_DIR}/tools/debian_root_test.py
    --source-dir=${PROJECT_SOURCE_DIR} --work-dir=${PROJECT_BINARY_DIR}/debian_root_test)
  plane_add_pytest(release_tool_inputs ${PROJECT_SOURCE_DIR}/tools/release_files_test.py
    --source-dir=${PROJECT_SOURCE_DIR} --work-dir=${PROJECT_BINARY_DIR}/release_files_test)
endif()
