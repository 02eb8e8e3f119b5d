# Read by CPack as it packages. libplane-dev depends on nothing, by design;
# CPack's DEB generator says so of it on every run as if something were
# missing, so that one remark is left out.
if(CPACK_GENERATOR STREQUAL "DEB")
  function(message)
    if(NOT ARGV STREQUAL
       "STATUS;CPACK_DEBIAN_PACKAGE_DEPENDS not set, the package will have no dependencies.")
      _message(${ARGV})
    endif()
  endfunction()
endif()
