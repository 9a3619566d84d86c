# Run by cpack once the package's files are in its staging folder (CPACK_PRE_BUILD_SCRIPTS):
# strips the executables as Debian's dh_strip does, the symbols and also the compiler's notes
# (.comment, .note), which a program does not need.
file(GLOB_RECURSE executables LIST_DIRECTORIES false "${CPACK_TEMPORARY_INSTALL_DIRECTORY}/*/bin/*")
if(NOT executables)
    message(FATAL_ERROR "No executables to strip in ${CPACK_TEMPORARY_INSTALL_DIRECTORY}")
endif()
foreach(executable IN LISTS executables)
    execute_process(COMMAND ${CPACK_CO2_STRIP} --remove-section=.comment --remove-section=.note
        ${executable} RESULT_VARIABLE failed)
    if(failed)
        message(FATAL_ERROR "Could not strip ${executable}")
    endif()
endforeach()
