# Builds and runs the project CONSUMER_SOURCE against the package installed
# in PREFIX with the compiler and pkg-config alone at C++23, with the
# compiler and the prefix's include folder alone and, with MESON
# set, with Meson at C++17, in folders under WORK_DIR. Each must stay at
# the standard it asked for.
set(prefix ${PREFIX})
file(REMOVE_RECURSE ${WORK_DIR}/meson ${WORK_DIR}/consumer_pkg_config ${WORK_DIR}/consumer_prefixed)

function(run)
  execute_process(COMMAND ${ARGN} RESULT_VARIABLE status)
  if(NOT status EQUAL 0)
    list(JOIN ARGN " " command)
    message(FATAL_ERROR "failed (${status}): ${command}")
  endif()
endfunction()

# The program built with the compiler and the installed pkg-config file
# alone; only the prefix's own pkg-config files are looked at. A file that
# names its install prefix is told where this one is, as a staged install is
# looked at; a relocatable one must find it by itself.
find_program(PKG_CONFIG pkg-config REQUIRED)
set(define_prefix)
if(NOT RELOCATABLE_PKGCONFIG)
  set(define_prefix --define-variable=prefix=${prefix})
endif()
set(ENV{PKG_CONFIG_LIBDIR} ${prefix}/share/pkgconfig)
execute_process(
  COMMAND ${PKG_CONFIG} ${define_prefix} --cflags plane
  OUTPUT_VARIABLE cflags OUTPUT_STRIP_TRAILING_WHITESPACE
  RESULT_VARIABLE status)
if(NOT status EQUAL 0)
  message(FATAL_ERROR "pkg-config --cflags plane failed (${status})")
endif()
separate_arguments(cflags UNIX_COMMAND "${cflags}")
set(include_dirs ${cflags})
list(FILTER include_dirs INCLUDE REGEX "^-I")
list(TRANSFORM include_dirs REPLACE "^-I" "")
file(REAL_PATH "${include_dirs}" include_dir)
if(NOT include_dir STREQUAL "${prefix}/include/plane")
  message(FATAL_ERROR "pkg-config gives the headers at '${include_dirs}', not the installed ones")
endif()
# The consumer's flags come first, as make's built-in rule and most build
# files put them; what the compiler makes of -std=c++23 alone is the
# standard the consumer must get.
execute_process(COMMAND ${CXX} -std=c++23 -dM -E -x c++ /dev/null
  OUTPUT_VARIABLE macros RESULT_VARIABLE status)
string(REGEX MATCH "#define __cplusplus ([0-9]+L)" _ "${macros}")
if(NOT status EQUAL 0 OR NOT CMAKE_MATCH_1)
  message(FATAL_ERROR "${CXX} -std=c++23 gives no __cplusplus")
endif()
run(${CXX} -std=c++23 ${cflags} -DEXPECTED_CPLUSPLUS=${CMAKE_MATCH_1}
  ${CONSUMER_SOURCE}/main.cpp -o ${WORK_DIR}/consumer_pkg_config)
run(${WORK_DIR}/consumer_pkg_config)
# #include <plane/geometry/point.hpp>, with the prefix's include folder alone.
run(${CXX} -std=c++23 -I${prefix}/include -DPLANE_INCLUDE_PREFIXED
  -DEXPECTED_CPLUSPLUS=${CMAKE_MATCH_1} ${CONSUMER_SOURCE}/main.cpp -o ${WORK_DIR}/consumer_prefixed)
run(${WORK_DIR}/consumer_prefixed)

if(MESON)
  # Meson puts a dependency's flags after its own cpp_std; pkg-config is
  # told the prefix as above.
  set(native ${WORK_DIR}/native.ini)
  set(pkg_config "'${PKG_CONFIG}'")
  if(define_prefix)
    string(APPEND pkg_config ", '${define_prefix}'")
  endif()
  file(WRITE ${native} "[binaries]\ncpp = '${CXX}'\npkgconfig = [${pkg_config}]\n")
  run(${MESON} setup --native-file ${native} ${WORK_DIR}/meson ${CONSUMER_SOURCE})
  run(${MESON} compile -C ${WORK_DIR}/meson)
  run(${WORK_DIR}/meson/consumer)
endif()
