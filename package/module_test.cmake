# Builds plane with its module (PLANE_MODULE) by the compiler CXX, installs
# it into a prefix under WORK_DIR, then builds and runs the project
# CONSUMER_SOURCE against it, which imports the module, includes the header
# beside it, and wraps the header in a module of its own: for plane built
# with and without its program, and consumers with and without the
# compiler's extensions.
file(REMOVE_RECURSE ${WORK_DIR})

include(${CMAKE_CURRENT_LIST_DIR}/run_step.cmake)

# plane as packagers build it (the program on, the tests off) and with the
# module alone; each consumer at the compiler's own dialect (CMake's
# default, GNU's where there is one) and at standard C++.
foreach(program ON OFF)
  set(build ${WORK_DIR}/plane_program_${program})
  set(prefix ${WORK_DIR}/prefix_program_${program})
  run(${CMAKE_COMMAND} -S ${PLANE_SOURCE} -B ${build} -G Ninja
    -DCMAKE_MAKE_PROGRAM=${MAKE_PROGRAM} -DCMAKE_CXX_COMPILER=${CXX} -DCMAKE_BUILD_TYPE=Release
    -DPLANE_MODULE=ON -DPLANE_BUILD_PROGRAM=${program} -DPLANE_BUILD_TESTING=OFF)
  run(${CMAKE_COMMAND} --build ${build})
  run(${CMAKE_COMMAND} --install ${build} --prefix ${prefix})
  foreach(extensions ON OFF)
    set(consumer ${WORK_DIR}/consumer_program_${program}_extensions_${extensions})
    set(dialect)
    if(NOT extensions)
      set(dialect -DCMAKE_CXX_EXTENSIONS=OFF)
    endif()
    run(${CMAKE_COMMAND} -S ${CONSUMER_SOURCE} -B ${consumer} -G Ninja
      -DCMAKE_MAKE_PROGRAM=${MAKE_PROGRAM} -DCMAKE_CXX_COMPILER=${CXX} -DCMAKE_BUILD_TYPE=Release
      -DCMAKE_PREFIX_PATH=${prefix} -DCMAKE_FIND_USE_PACKAGE_REGISTRY=OFF ${dialect})
    run(${CMAKE_COMMAND} --build ${consumer})
    foreach(name imports includes_and_imports imports_wrapped)
      run(${consumer}/${name})
    endforeach()
  endforeach()
endforeach()
