# Makes a file that names the build's version and date from its template (cmake -P at build
# time, from packaging/CMakeLists.txt): the AppStream metainfo, and the manual page
# co2tool-monitor.ini(5), gzipped. (The changelog is made from CHANGELOG.md by
# debian_changelog.cmake.)
#
#   -DTEMPLATE=packaging/co2tool.metainfo.xml.in -DOUTPUT=<dir>/<id>.metainfo.xml [-DGZIP=...]
#   -DVERSION_HEADER=... -DSOURCE_DIR=...  and the template's other @VARIABLES@ (-DCO2_...)
#
# The template may use @CO2_VERSION@, @CO2_RELEASE_DATE@, @CO2_CHANGELOG_DATE@
# (build_facts.cmake) and whatever else the caller defines.

include(${CMAKE_CURRENT_LIST_DIR}/build_facts.cmake)

configure_file(${TEMPLATE} ${OUTPUT} @ONLY)
# configure_file leaves an unchanged file as it was; the build wants it newer than what it
# was made from.
file(TOUCH_NOCREATE ${OUTPUT})
if(GZIP)
    execute_process(COMMAND ${GZIP} -9 -n -c ${OUTPUT} OUTPUT_FILE ${OUTPUT}.gz
        RESULT_VARIABLE failed)
    if(failed)
        message(FATAL_ERROR "gzip could not compress ${OUTPUT}")
    endif()
endif()
