# Read by CPack as it packages.

# The files in the packages carry the release's time; a SOURCE_DATE_EPOCH
# given to cpack itself comes first.
if(NOT DEFINED ENV{SOURCE_DATE_EPOCH})
  set(ENV{SOURCE_DATE_EPOCH} ${CPACK_PLANE_SOURCE_DATE_EPOCH})
endif()
# A ZIP holds local times: they are UTC's, whatever the packager's zone.
set(ENV{TZ} UTC0)

# libplane-dev depends on nothing, by design; CPack's DEB generator says so
# of it on every run as if something were missing, so that one remark is
# left out.
if(CPACK_GENERATOR STREQUAL "DEB")
  function(message)
    if(NOT ARGV STREQUAL
       "STATUS;CPACK_DEBIAN_PACKAGE_DEPENDS not set, the package will have no dependencies.")
      _message(${ARGV})
    endif()
  endfunction()
endif()
