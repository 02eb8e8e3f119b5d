# 32-bit Windows console programs from Debian's mingw-w64, linked
# statically so that each .exe runs on its own, and run under wine wherever
# the build runs them.
#
# Debian's mingw-w64 comes in two flavours, win32 and posix, whose run-time
# libraries need different Windows: Debian 12's posix flavour imports
# GetTickCount64 (Vista) through winpthreads, and from GCC 13 on the win32
# flavour imports Vista's condition variables through libgcc. The compiler is
# the first flavour whose static iostream program imports only what Windows
# XP SP3 exports; PLANE_MINGW_FLAVOUR names one to skip the choice.
set(CMAKE_SYSTEM_NAME Windows)
set(CMAKE_SYSTEM_PROCESSOR i686)

set(triple i686-w64-mingw32)
set(PLANE_MINGW_FLAVOUR "" CACHE STRING "The mingw-w64 flavour to build with: win32 or posix")
list(APPEND CMAKE_TRY_COMPILE_PLATFORM_VARIABLES PLANE_MINGW_FLAVOUR)
if(NOT PLANE_MINGW_FLAVOUR)
  include(${CMAKE_CURRENT_LIST_DIR}/../cmake/PlanePython.cmake)
  set(probe_dir ${CMAKE_BINARY_DIR}/CMakeFiles/plane-mingw-flavour)
  file(MAKE_DIRECTORY ${probe_dir})
  file(WRITE ${probe_dir}/probe.cpp
    "#include <iostream>\nint main() { float x = 0; std::cout << \"X: \"; std::cin >> x; }\n")
  set(verdicts)
  foreach(flavour win32 posix)
    unset(compiler)
    find_program(compiler ${triple}-g++-${flavour} NO_CACHE)
    if(NOT compiler)
      string(APPEND verdicts "\n  ${flavour}: no ${triple}-g++-${flavour}")
      continue()
    endif()
    execute_process(
      COMMAND ${compiler} -O2 -static -o probe-${flavour}.exe probe.cpp
      WORKING_DIRECTORY ${probe_dir}
      RESULT_VARIABLE status OUTPUT_VARIABLE output ERROR_VARIABLE output)
    if(status EQUAL 0)
      execute_process(
        COMMAND ${PLANE_PYTHON} ${CMAKE_CURRENT_LIST_DIR}/xp_imports.py probe-${flavour}.exe
        WORKING_DIRECTORY ${probe_dir}
        RESULT_VARIABLE status OUTPUT_VARIABLE output ERROR_VARIABLE output)
    endif()
    if(status EQUAL 0)
      set(PLANE_MINGW_FLAVOUR ${flavour} CACHE STRING
        "The mingw-w64 flavour to build with: win32 or posix" FORCE)
      message(STATUS "mingw-w64 flavour: ${flavour}, whose programs start on Windows XP SP3")
      break()
    endif()
    string(STRIP "${output}" output)
    string(REPLACE "\n" "\n    " output "${output}")
    string(APPEND verdicts "\n  ${flavour}:\n    ${output}")
  endforeach()
  if(NOT PLANE_MINGW_FLAVOUR)
    message(FATAL_ERROR "No mingw-w64 flavour builds a program that starts on Windows XP SP3 "
      "(tools/install-deps.sh installs both):${verdicts}")
  endif()
endif()
set(CMAKE_C_COMPILER ${triple}-gcc-${PLANE_MINGW_FLAVOUR})
set(CMAKE_CXX_COMPILER ${triple}-g++-${PLANE_MINGW_FLAVOUR})
set(CMAKE_RC_COMPILER ${triple}-windres)

set(CMAKE_FIND_ROOT_PATH /usr/${triple})
set(CMAKE_FIND_ROOT_PATH_MODE_PROGRAM NEVER)
set(CMAKE_FIND_ROOT_PATH_MODE_LIBRARY ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_INCLUDE ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_PACKAGE ONLY)

set(CMAKE_EXE_LINKER_FLAGS_INIT "-static")

# What the build runs, it runs under wine; a build that runs no test, as
# the release's, needs none (the tests ask for it).
find_program(PLANE_WINE wine)
if(PLANE_WINE)
  set(CMAKE_CROSSCOMPILING_EMULATOR ${PLANE_WINE})
endif()
