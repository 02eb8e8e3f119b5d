# Read by CPack as it packages.

# The files in the packages carry the release's time; a SOURCE_DATE_EPOCH
# given to cpack itself comes first.
if(NOT DEFINED ENV{SOURCE_DATE_EPOCH})
  set(ENV{SOURCE_DATE_EPOCH} ${CPACK_PLANE_SOURCE_DATE_EPOCH})
endif()
# A ZIP holds local times: they are UTC's, whatever the packager's zone.
set(ENV{TZ} UTC0)
