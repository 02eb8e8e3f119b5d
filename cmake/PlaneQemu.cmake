# plane_qemu_emulator(RESULT TRIPLET): the command that runs Linux programs
# built for the GNU triplet TRIPLET (aarch64-linux-gnu, arm-linux-gnueabihf,
# ...) under qemu-user, in RESULT, or RESULT-NOTFOUND if there is no
# qemu-user for it. The target's C library and loader come from Debian's
# cross packages, /usr/TRIPLET, or else from where multiarch puts them; the
# processor it emulates is qemu's default unless
# cmake/debian-architectures.txt names another.
include_guard(GLOBAL)
include(${CMAKE_CURRENT_LIST_DIR}/PlaneArchitectures.cmake)

function(plane_qemu_emulator result triplet)
  string(REGEX MATCH "^[^-]+" cpu "${triplet}")
  # qemu-user names some processors otherwise.
  set(qemu_cpu ${cpu})
  if(cpu MATCHES "^i[3-6]86$")
    set(qemu_cpu i386)
  elseif(cpu MATCHES "^arm")
    set(qemu_cpu arm)
  elseif(cpu STREQUAL "powerpc64le")
    set(qemu_cpu ppc64le)
  endif()
  find_program(PLANE_QEMU_${qemu_cpu} NAMES qemu-${qemu_cpu} qemu-${qemu_cpu}-static
    DOC "qemu-user, which runs ${qemu_cpu} programs")
  if(PLANE_QEMU_${qemu_cpu})
    plane_qemu_cpu(processor ${triplet})
    set(processor_option)
    if(processor)
      set(processor_option -cpu ${processor})
    endif()
    set(${result} ${PLANE_QEMU_${qemu_cpu}} ${processor_option} -L /usr/${triplet} PARENT_SCOPE)
  else()
    set(${result} ${result}-NOTFOUND PARENT_SCOPE)
  endif()
endfunction()
