# Linux programs for another architecture, from Debian's cross compilers
# (g++-<triplet>), run under qemu-user wherever the build runs them.
# PLANE_TARGET_ARCH names the target as Debian does (arm64, armhf, s390x
# and the others of debian-architectures.txt beside this file).
set(PLANE_TARGET_ARCH "" CACHE STRING "The Debian architecture of the target")
list(APPEND CMAKE_TRY_COMPILE_PLATFORM_VARIABLES PLANE_TARGET_ARCH)
include(${CMAKE_CURRENT_LIST_DIR}/PlaneArchitectures.cmake)
plane_debian_architectures(known triplets)
set(triple "")
list(FIND known "${PLANE_TARGET_ARCH}" index)
if(index GREATER_EQUAL 0)
  list(GET triplets ${index} triple)
endif()
if(NOT triple)
  list(JOIN known ", " known)
  message(FATAL_ERROR "linux-cross.cmake needs PLANE_TARGET_ARCH, one of ${known} "
    "(PLANE_ARCH=arm64 cmake --preset cross-debug); it is \"${PLANE_TARGET_ARCH}\"")
endif()

string(REGEX MATCH "^[^-]+" cpu ${triple})
set(CMAKE_SYSTEM_NAME Linux)
set(CMAKE_SYSTEM_PROCESSOR ${cpu})
set(CMAKE_C_COMPILER ${triple}-gcc)
set(CMAKE_CXX_COMPILER ${triple}-g++)

set(CMAKE_FIND_ROOT_PATH /usr/${triple})
set(CMAKE_FIND_ROOT_PATH_MODE_PROGRAM NEVER)
set(CMAKE_FIND_ROOT_PATH_MODE_LIBRARY ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_INCLUDE ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_PACKAGE ONLY)

include(${CMAKE_CURRENT_LIST_DIR}/PlaneQemu.cmake)
plane_qemu_emulator(CMAKE_CROSSCOMPILING_EMULATOR ${triple})
if(NOT CMAKE_CROSSCOMPILING_EMULATOR)
  message(FATAL_ERROR "No qemu-user program for ${cpu} (tools/install-deps.sh installs qemu-user)")
endif()
