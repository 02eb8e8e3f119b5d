# Linux programs for another architecture, from Debian's cross compilers
# (g++-<triplet>), run under qemu-user wherever the build runs them.
# PLANE_TARGET_TRIPLET names the target, as Debian's cross packages do:
# aarch64-linux-gnu, arm-linux-gnueabihf, s390x-linux-gnu and so on.
set(PLANE_TARGET_TRIPLET "" CACHE STRING "The GNU triplet of the target")
list(APPEND CMAKE_TRY_COMPILE_PLATFORM_VARIABLES PLANE_TARGET_TRIPLET)
if(NOT PLANE_TARGET_TRIPLET)
  message(FATAL_ERROR "linux-cross.cmake needs -DPLANE_TARGET_TRIPLET=<triplet>, such as aarch64-linux-gnu")
endif()
set(triple ${PLANE_TARGET_TRIPLET})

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
