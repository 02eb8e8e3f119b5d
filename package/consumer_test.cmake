# Installs the build in BUILD_DIR into a fresh prefix under WORK_DIR, then
# configures, builds and runs the project CONSUMER_SOURCE against it.
file(REMOVE_RECURSE ${WORK_DIR})
set(prefix ${WORK_DIR}/prefix)

function(run)
  execute_process(COMMAND ${ARGN} RESULT_VARIABLE status)
  if(NOT status EQUAL 0)
    list(JOIN ARGN " " command)
    message(FATAL_ERROR "failed (${status}): ${command}")
  endif()
endfunction()

run(${CMAKE_COMMAND} --install ${BUILD_DIR} --prefix ${prefix})
run(${CMAKE_COMMAND} -S ${CONSUMER_SOURCE} -B ${WORK_DIR}/build -G ${GENERATOR}
  -DCMAKE_CXX_COMPILER=${CXX}
  -DCMAKE_PREFIX_PATH=${prefix}
  -DCMAKE_FIND_USE_PACKAGE_REGISTRY=OFF
  -DEXPECTED_PREFIX=${prefix})
run(${CMAKE_COMMAND} --build ${WORK_DIR}/build)
run(${WORK_DIR}/build/consumer)

# The same program, built with the compiler and the installed pkg-config file
# alone; only the prefix's own pkg-config files are looked at. A file that
# names its install prefix is told where this one is, as a staged install is
# looked at; a relocatable one must find it by itself.
find_program(PKG_CONFIG pkg-config REQUIRED)
set(define_prefix)
if(NOT RELOCATABLE_PKGCONFIG)
  set(define_prefix --define-variable=prefix=${prefix})
endif()
execute_process(
  COMMAND ${CMAKE_COMMAND} -E env PKG_CONFIG_LIBDIR=${prefix}/share/pkgconfig
    ${PKG_CONFIG} ${define_prefix} --cflags plane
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
if(NOT include_dir STREQUAL "${prefix}/include")
  message(FATAL_ERROR "pkg-config gives the headers at '${include_dirs}', not the installed ones")
endif()
run(${CXX} ${cflags} ${CONSUMER_SOURCE}/main.cpp -o ${WORK_DIR}/consumer_pkg_config)
run(${WORK_DIR}/consumer_pkg_config)
