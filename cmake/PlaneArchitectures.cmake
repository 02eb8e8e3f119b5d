# The Debian architectures plane builds for, as debian-architectures.txt
# beside this file lists them: CMake's one reader of that file.
include_guard(GLOBAL)

# plane_debian_architectures(<names> <triplets> [TAG]): the Debian names and
# the GNU triplets of all the architectures, or of those tagged TAG, in the
# file's order.
function(plane_debian_architectures names triplets)
  file(STRINGS ${CMAKE_CURRENT_FUNCTION_LIST_DIR}/debian-architectures.txt lines
    REGEX "^[a-z0-9]+ ")
  set(found_names)
  set(found_triplets)
  foreach(line IN LISTS lines)
    string(REPLACE " " ";" fields "${line}")
    list(POP_FRONT fields name triplet)
    if(ARGC GREATER 2 AND NOT ARGV2 IN_LIST fields)
      continue()
    endif()
    list(APPEND found_names ${name})
    list(APPEND found_triplets ${triplet})
  endforeach()
  set(${names} ${found_names} PARENT_SCOPE)
  set(${triplets} ${found_triplets} PARENT_SCOPE)
endfunction()

# plane_qemu_cpu(<result> <triplet>): the processor that qemu-user is to
# emulate for the architecture of the GNU triplet, its qemu-cpu= tag;
# empty for qemu's default.
function(plane_qemu_cpu result triplet)
  file(STRINGS ${CMAKE_CURRENT_FUNCTION_LIST_DIR}/debian-architectures.txt lines
    REGEX "^[a-z0-9]+ ${triplet}( |$)")
  set(cpu)
  if(lines MATCHES " qemu-cpu=([^ ]+)")
    set(cpu ${CMAKE_MATCH_1})
  endif()
  set(${result} ${cpu} PARENT_SCOPE)
endfunction()
