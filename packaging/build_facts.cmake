# What the files made for a build say about it, for the scripts that make them (included by
# man_page.cmake and release_file.cmake, which run as cmake -P at build time):
#
#   CO2_VERSION          the build's version, from VERSION_HEADER (co2_version.h, made by
#                        cmake/BuildVersion.cmake; the one place the version is worked out)
#   CO2_RELEASE_DATE     the date of the build's commit, 2026-12-16
#   CO2_CHANGELOG_DATE   the same moment as a Debian changelog writes it (RFC 5322)
#
# The moment is the commit's, not the build's: the same commit makes the same files, and
# help2man dates the manual pages by it too (SOURCE_DATE_EPOCH, set here). Without git it is
# SOURCE_DATE_EPOCH if the caller set one, else now.

file(STRINGS "${VERSION_HEADER}" version_line REGEX "^#define CO2_VERSION ")
if(NOT version_line MATCHES "^#define CO2_VERSION \"([0-9A-Za-z.+~-]+)\"$")
    message(FATAL_ERROR "${VERSION_HEADER} gives no version")
endif()
set(CO2_VERSION "${CMAKE_MATCH_1}")

find_package(Git QUIET)
if(GIT_FOUND AND EXISTS "${SOURCE_DIR}/.git")
    execute_process(COMMAND ${GIT_EXECUTABLE} -C ${SOURCE_DIR} log -1 --format=%ct
        OUTPUT_VARIABLE commit_time OUTPUT_STRIP_TRAILING_WHITESPACE ERROR_QUIET)
    if(commit_time MATCHES "^[0-9]+$")
        set(ENV{SOURCE_DATE_EPOCH} ${commit_time})
    endif()
endif()
# string(TIMESTAMP) takes SOURCE_DATE_EPOCH when it is set. UTC: the changelog's offset is
# then always +0000.
string(TIMESTAMP CO2_RELEASE_DATE "%Y-%m-%d" UTC)
string(TIMESTAMP CO2_CHANGELOG_DATE "%a, %d %b %Y %H:%M:%S +0000" UTC)
