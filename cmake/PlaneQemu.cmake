# plane_find_qemu_user(RESULT CPU): the qemu-user program that runs Linux
# programs for the processor CPU, as the target's GNU triplet names it
# (aarch64, arm, s390x, powerpc64le, mips64el, ...), in RESULT;
# RESULT-NOTFOUND if there is none.
include_guard(GLOBAL)

function(plane_find_qemu_user result cpu)
  # qemu-user names some processors otherwise.
  set(qemu_cpu ${cpu})
  if(cpu MATCHES "^i[3-6]86$")
    set(qemu_cpu i386)
  elseif(cpu MATCHES "^arm")
    set(qemu_cpu arm)
  elseif(cpu STREQUAL "powerpc64le")
    set(qemu_cpu ppc64le)
  endif()
  find_program(PLANE_QEMU NAMES qemu-${qemu_cpu} qemu-${qemu_cpu}-static
    DOC "qemu-user, which runs the target's programs")
  set(${result} ${PLANE_QEMU} PARENT_SCOPE)
endfunction()
