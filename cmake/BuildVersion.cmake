# The version a build carries: the project's version (project() in CMakeLists.txt, the one
# place that holds it), plus what distinguishes the build when it is made from a git clone:
#
#   1.0.0+git20261216.58.abc1234           commit date, commits in the history, short hash
#   1.0.0+git20261216.58.abc1234.dirty20261216093012
#                                          uncommitted changes, with the time (UTC) of the
#                                          newest of the changed files
#
# Debian compares the parts in turn, numbers as numbers, so a later commit's package is newer
# than an earlier one's and replaces it on installation. Without git (a source tarball) the
# version is the project's alone.
#
# Run as a script (cmake -P) on every build by the co2version target: it rewrites the header
# only when the version changed, so that a commit without other changes rebuilds only what
# shows the version.
#
#   -DSOURCE_DIR=... -DBASE_VERSION=1.0.0 -DOUTPUT=.../co2_version.h

find_package(Git QUIET)
set(version ${BASE_VERSION})
if(GIT_FOUND AND EXISTS ${SOURCE_DIR}/.git)
    execute_process(COMMAND ${GIT_EXECUTABLE} -C ${SOURCE_DIR} log -1 --format=%cd.%h --date=format:%Y%m%d
        OUTPUT_VARIABLE commit RESULT_VARIABLE failed OUTPUT_STRIP_TRAILING_WHITESPACE ERROR_QUIET)
    execute_process(COMMAND ${GIT_EXECUTABLE} -C ${SOURCE_DIR} rev-list --count HEAD
        OUTPUT_VARIABLE count OUTPUT_STRIP_TRAILING_WHITESPACE ERROR_QUIET)
    if(NOT failed AND commit MATCHES "^([0-9]+)\\.([0-9a-f]+)$")
        set(version "${BASE_VERSION}+git${CMAKE_MATCH_1}.${count}.${CMAKE_MATCH_2}")
        # The time of the newest change rather than of the build: building the same changes
        # again gives the same version, and so rebuilds nothing.
        execute_process(COMMAND ${GIT_EXECUTABLE} -C ${SOURCE_DIR} diff HEAD --name-only
            OUTPUT_VARIABLE changes OUTPUT_STRIP_TRAILING_WHITESPACE ERROR_QUIET)
        if(changes)
            string(REPLACE "\n" ";" changes "${changes}")
            set(newest "")
            foreach(changed IN LISTS changes)
                if(EXISTS ${SOURCE_DIR}/${changed})
                    file(TIMESTAMP ${SOURCE_DIR}/${changed} changedAt "%Y%m%d%H%M%S" UTC)
                    if(changedAt STRGREATER newest)
                        set(newest ${changedAt})
                    endif()
                endif()
            endforeach()
            set(version "${version}.dirty${newest}")
        endif()
    endif()
endif()

set(content "#pragma once\n\n// Made by cmake/BuildVersion.cmake at build time.\n#define CO2_VERSION \"${version}\"\n")
if(EXISTS ${OUTPUT})
    file(READ ${OUTPUT} old)
endif()
if(NOT content STREQUAL old)
    file(WRITE ${OUTPUT} "${content}")
endif()
