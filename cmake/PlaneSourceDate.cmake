# The time that the release files carry, so that two builds of one commit
# give the same bytes: SOURCE_DATE_EPOCH when it is set; otherwise the time
# of the checkout's last commit; in a tree unpacked from the source archive,
# that of the commit archived, which cmake/archived-commit.txt records;
# otherwise midnight UTC of the newest release date in CHANGELOG.md. Sets
# PLANE_SOURCE_DATE_EPOCH and PLANE_SOURCE_DATE_FROM, which says where it
# came from.

# The days from 1970-01-01 to a date of the Gregorian calendar.
function(plane_days_since_1970 result year month day)
  set(y ${year})
  if(month LESS_EQUAL 2)
    math(EXPR y "${y} - 1")
    math(EXPR shifted "${month} + 9")
  else()
    math(EXPR shifted "${month} - 3")
  endif()
  math(EXPR era "${y} / 400")
  math(EXPR year_of_era "${y} - ${era} * 400")
  math(EXPR day_of_year "(153 * ${shifted} + 2) / 5 + ${day} - 1")
  math(EXPR days "${era} * 146097 + ${year_of_era} * 365 + ${year_of_era} / 4 - ${year_of_era} / 100 + ${day_of_year} - 719468")
  set(${result} ${days} PARENT_SCOPE)
endfunction()

set(PLANE_SOURCE_DATE_EPOCH "")
if(DEFINED ENV{SOURCE_DATE_EPOCH})
  set(PLANE_SOURCE_DATE_EPOCH "$ENV{SOURCE_DATE_EPOCH}")
  set(PLANE_SOURCE_DATE_FROM "SOURCE_DATE_EPOCH")
else()
  find_package(Git QUIET)
  if(Git_FOUND)
    execute_process(
      COMMAND ${GIT_EXECUTABLE} -C ${PROJECT_SOURCE_DIR} log -1 --format=%ct
      OUTPUT_VARIABLE commit_time OUTPUT_STRIP_TRAILING_WHITESPACE
      RESULT_VARIABLE status ERROR_QUIET)
    execute_process(
      COMMAND ${GIT_EXECUTABLE} -C ${PROJECT_SOURCE_DIR} rev-parse --show-toplevel
        --absolute-git-dir
      OUTPUT_VARIABLE git_dirs OUTPUT_STRIP_TRAILING_WHITESPACE ERROR_QUIET)
    string(REPLACE "\n" ";" git_dirs "${git_dirs}")
    list(APPEND git_dirs "" "")
    list(GET git_dirs 0 top)
    file(REAL_PATH ${PROJECT_SOURCE_DIR} source_dir)
    # The history must be this tree's own, not that of a folder around it.
    if(status EQUAL 0 AND commit_time MATCHES "^[0-9]+$" AND top STREQUAL source_dir)
      set(PLANE_SOURCE_DATE_EPOCH ${commit_time})
      set(PLANE_SOURCE_DATE_FROM "the last commit")
      # Each commit or checkout is written to HEAD's log, and gives a new
      # time, so the build then configures anew.
      list(GET git_dirs 1 git_dir)
      if(EXISTS ${git_dir}/logs/HEAD)
        set_property(DIRECTORY ${PROJECT_SOURCE_DIR} APPEND PROPERTY
          CMAKE_CONFIGURE_DEPENDS ${git_dir}/logs/HEAD)
      endif()
    endif()
  endif()
  if(NOT PLANE_SOURCE_DATE_EPOCH)
    file(STRINGS ${PROJECT_SOURCE_DIR}/cmake/archived-commit.txt archived
      REGEX "^[0-9]+ [0-9a-f]+$" LIMIT_COUNT 1)
    if(archived MATCHES "^([0-9]+) ")
      set(PLANE_SOURCE_DATE_EPOCH ${CMAKE_MATCH_1})
      set(PLANE_SOURCE_DATE_FROM "the commit archived, in cmake/archived-commit.txt")
    endif()
  endif()
  if(NOT PLANE_SOURCE_DATE_EPOCH)
    file(STRINGS ${PROJECT_SOURCE_DIR}/CHANGELOG.md release
      REGEX "^## [^ ]+ \\([0-9][0-9][0-9][0-9]-[0-9][0-9]-[0-9][0-9]\\)$" LIMIT_COUNT 1)
    string(REGEX MATCH "([0-9]+)-([0-9]+)-([0-9]+)" date "${release}")
    math(EXPR month "${CMAKE_MATCH_2}")
    math(EXPR day "${CMAKE_MATCH_3}")
    plane_days_since_1970(days ${CMAKE_MATCH_1} ${month} ${day})
    math(EXPR PLANE_SOURCE_DATE_EPOCH "${days} * 86400")
    set(PLANE_SOURCE_DATE_FROM "the newest release in CHANGELOG.md")
  endif()
endif()
if(NOT PLANE_SOURCE_DATE_EPOCH MATCHES "^[0-9]+$")
  message(FATAL_ERROR "SOURCE_DATE_EPOCH is not a number of seconds: ${PLANE_SOURCE_DATE_EPOCH}")
endif()
message(STATUS "Release files carry the time ${PLANE_SOURCE_DATE_EPOCH}, from ${PLANE_SOURCE_DATE_FROM}")
