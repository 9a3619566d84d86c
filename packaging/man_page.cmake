# Makes one manual page in section 1 with help2man, and its gzipped copy, which is what is
# installed (cmake -P at build time, from packaging/CMakeLists.txt):
#
#   -DPROGRAM=co2ctl -DEXECUTABLE=<path>     the program, whose --help gives the OPTIONS
#   -DINCLUDE=docs/man/co2ctl.h2m            the rest of the page, in help2man's include format
#   -DOUTPUT=<dir>/co2ctl.1                  the page; OUTPUT.gz beside it
#   -DHELP2MAN=... -DGZIP=... -DBASE_VERSION=1.0.0 -DVERSION_HEADER=... -DSOURCE_DIR=...
#
# Without EXECUTABLE (co2tool, which has no --help and would open its window) help2man is
# given the synopsis alone, and the include file makes the whole page.

include(${CMAKE_CURRENT_LIST_DIR}/build_facts.cmake)

set(help_source ${EXECUTABLE})
set(help_option --help)
if(NOT EXECUTABLE)
    # help2man runs "<program> <help option>" through the shell: this prints the synopsis.
    set(help_source ${CMAKE_COMMAND})
    set(help_option "-E echo Usage: ${PROGRAM}")
endif()

# Qt programs print their help in UTF-8; help2man reads it, and the include file, as such
# under a UTF-8 locale only.
set(ENV{LC_ALL} C.UTF-8)
execute_process(
    COMMAND ${HELP2MAN} --no-info --locale=C.UTF-8 --section=1
        "--source=co2tool ${BASE_VERSION}" "--version-string=${PROGRAM} ${CO2_VERSION}"
        "--help-option=${help_option}" --include=${INCLUDE} --output=${OUTPUT} ${help_source}
    RESULT_VARIABLE failed)
if(failed)
    message(FATAL_ERROR "help2man could not make ${OUTPUT}")
endif()
# -n: no name or time stamp in the archive, so that the same page gives the same file.
execute_process(COMMAND ${GZIP} -9 -n -c ${OUTPUT} OUTPUT_FILE ${OUTPUT}.gz RESULT_VARIABLE failed)
if(failed)
    message(FATAL_ERROR "gzip could not compress ${OUTPUT}")
endif()
