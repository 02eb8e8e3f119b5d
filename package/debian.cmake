# The Debian packages: plane (the program) and libplane-dev (the header and
# the files that find it), with the copyright file and changelog that Debian
# asks of each.

set(PLANE_DEBIAN_MAINTAINER "The plane authors <plane@example.org>" CACHE STRING
  "The Maintainer of the Debian packages, a name and an address")

# The copyright file, in Debian's machine-readable format, holding LICENSE.
file(READ ${PROJECT_SOURCE_DIR}/LICENSE license)
string(FIND "${license}" "Permission" start)
string(SUBSTRING "${license}" ${start} -1 license)
string(STRIP "${license}" license)
string(REPLACE "\n\n" "\n.\n" license "${license}")
string(REPLACE "\n" "\n " license "${license}")
file(WRITE ${CMAKE_CURRENT_BINARY_DIR}/debian/copyright
"Format: https://www.debian.org/doc/packaging-manuals/copyright-format/1.0/
Upstream-Name: ${PROJECT_NAME}

Files: *
Copyright: 2026 The plane authors
License: Expat
 ${license}
")

# The changelog, in Debian's format, made from CHANGELOG.md: each
# "## VERSION (YYYY-MM-DD)" section an entry, each "- " item a "* " item.
function(plane_debian_date result year month day)
  # The weekday from the days since 1970-01-01, a Thursday.
  plane_days_since_1970(days ${year} ${month} ${day})
  math(EXPR weekday "(${days} + 4) % 7")
  set(weekdays Sun Mon Tue Wed Thu Fri Sat)
  list(GET weekdays ${weekday} weekday_name)
  math(EXPR month_index "${month} - 1")
  set(months Jan Feb Mar Apr May Jun Jul Aug Sep Oct Nov Dec)
  list(GET months ${month_index} month_name)
  set(${result} "${weekday_name}, ${day} ${month_name} ${year} 00:00:00 +0000" PARENT_SCOPE)
endfunction()

file(STRINGS ${PROJECT_SOURCE_DIR}/CHANGELOG.md lines)
set(changelog "")
set(entry_end "")
foreach(line IN LISTS lines)
  string(REPLACE "`" "" line "${line}")
  if(line MATCHES "^## ([^ ]+) \\(([0-9][0-9][0-9][0-9])-([0-9][0-9])-([0-9][0-9])\\)$")
    set(version ${CMAKE_MATCH_1})
    math(EXPR month "${CMAKE_MATCH_3}")
    math(EXPR day "${CMAKE_MATCH_4}")
    plane_debian_date(date ${CMAKE_MATCH_2} ${month} ${day})
    string(APPEND changelog "${entry_end}${PROJECT_NAME} (${version}) unstable; urgency=medium\n\n")
    set(entry_end "\n -- ${PLANE_DEBIAN_MAINTAINER}  ${date}\n\n")
  elseif(line MATCHES "^- (.*)$")
    string(APPEND changelog "  * ${CMAKE_MATCH_1}\n")
  elseif(line MATCHES "^  (.*)$")
    string(APPEND changelog "    ${CMAKE_MATCH_1}\n")
  endif()
endforeach()
string(APPEND changelog "${entry_end}")
string(STRIP "${changelog}" changelog)
file(WRITE ${CMAKE_CURRENT_BINARY_DIR}/debian/changelog "${changelog}\n")

# Debian ships the changelog compressed, without a time stamp.
set(changelog_gz ${CMAKE_CURRENT_BINARY_DIR}/debian/changelog.gz)
add_custom_command(OUTPUT ${changelog_gz}
  COMMAND gzip -9nkf changelog
  DEPENDS ${CMAKE_CURRENT_BINARY_DIR}/debian/changelog
  WORKING_DIRECTORY ${CMAKE_CURRENT_BINARY_DIR}/debian
  VERBATIM)
add_custom_target(debian_changelog ALL DEPENDS ${changelog_gz})

set(components program development)
set(packages plane libplane-dev)
foreach(component package IN ZIP_LISTS components packages)
  install(FILES ${CMAKE_CURRENT_BINARY_DIR}/debian/copyright ${changelog_gz}
    DESTINATION ${CMAKE_INSTALL_DATADIR}/doc/${package} COMPONENT ${component})
  string(TOUPPER ${component} upper)
  set(CPACK_DEBIAN_${upper}_PACKAGE_NAME ${package})
endforeach()
install(FILES ${PROJECT_SOURCE_DIR}/README.md
  DESTINATION ${CMAKE_INSTALL_DATADIR}/doc/plane COMPONENT program)

set(CPACK_GENERATOR DEB)
set(CPACK_DEB_COMPONENT_INSTALL ON)
set(CPACK_COMPONENTS_ALL ${components})
set(CPACK_DEBIAN_FILE_NAME DEB-DEFAULT)
set(CPACK_PACKAGE_CONTACT ${PLANE_DEBIAN_MAINTAINER})
set(CPACK_DEBIAN_PACKAGE_PRIORITY optional)
set(CPACK_STRIP_FILES ON)

set(CPACK_DEBIAN_PROGRAM_PACKAGE_SECTION math)
set(CPACK_DEBIAN_PROGRAM_PACKAGE_SHLIBDEPS ON)
# Each description's first line is its synopsis. CPack's DEB generator puts
# the package-wide summary (by default the project's description) before it
# unless that summary is CPack's fallback, so it is set to that.
set(CPACK_PACKAGE_DESCRIPTION_SUMMARY "${CMAKE_PROJECT_NAME} built using CMake")
set(CPACK_COMPONENT_PROGRAM_DESCRIPTION
"console program that asks for a point in the Cartesian plane
point prompts for the x coordinate of a point, reads a number, prompts for
the y coordinate, reads a second number, and ends. It prints nothing but
the two prompts. Input that is not a number, or the end of the input, ends
the run without waiting for more.")

set(CPACK_DEBIAN_DEVELOPMENT_PACKAGE_SECTION libdevel)
set(CPACK_DEBIAN_DEVELOPMENT_PACKAGE_ARCHITECTURE all)
set(CPACK_COMPONENT_DEVELOPMENT_DESCRIPTION
"C++ value type for a point in the Cartesian plane
The header geometry/point.hpp gives plane::Point, a constexpr value type of
two single-precision coordinates that tells whether the point lies at the
origin, in one of the four quadrants or on an axis. It needs C++20.
.
The package holds the header, the CMake package plane (plane::geometry)
and the pkg-config file plane.pc.")
