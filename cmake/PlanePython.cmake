# PLANE_PYTHON: the Python that runs the project's scripts and test
# drivers, Debian's python3 where it has pytest, the drivers' harness, pyte,
# the terminal emulator of the console test, and pefile, which reads
# Windows programs. Debian's Python modules are seen by Debian's own
# python3 only, which a python3 earlier in PATH (pyenv's, say) hides. With
# none found, PLANE_PYTHON is any Python 3, and what needs a module it lacks
# fails and says so.
include_guard(GLOBAL)

# Whether `candidate` imports the modules in PLANE_PYTHON_MODULES.
function(plane_has_modules result candidate)
  execute_process(COMMAND ${candidate} -c "import ${PLANE_PYTHON_MODULES}"
    RESULT_VARIABLE status OUTPUT_QUIET ERROR_QUIET)
  if(NOT status EQUAL 0)
    set(${result} FALSE PARENT_SCOPE)
  endif()
endfunction()
set(PLANE_PYTHON_MODULES "pytest, pyte, pefile")
find_program(PLANE_PYTHON NAMES python3 NAMES_PER_DIR
  PATHS /usr/bin VALIDATOR plane_has_modules
  DOC "Python with pytest, pyte and pefile, for the project's scripts")
if(NOT PLANE_PYTHON)
  find_package(Python3 REQUIRED COMPONENTS Interpreter)
  set(PLANE_PYTHON ${Python3_EXECUTABLE})
endif()
