# Compiles and links as Debian compiles its own packages: with the hardening flags that
# dpkg-buildflags gives (the stack protector, the C library's checked calls, relocations made
# read-only and bound at start-up), which lintian looks for in a package's executables.
# The optimisation and debug information stay the build type's (Release: -O3, none to strip).
find_program(DPKG_BUILDFLAGS dpkg-buildflags REQUIRED)
set(debian_flags "")
foreach(kind CPPFLAGS CXXFLAGS LDFLAGS)
    # Run in the source folder: -ffile-prefix-map then writes paths relative to it into the
    # executables, the same wherever the tree was built.
    execute_process(
        COMMAND ${CMAKE_COMMAND} -E env DEB_BUILD_MAINT_OPTIONS=hardening=+all
            ${DPKG_BUILDFLAGS} --get ${kind}
        WORKING_DIRECTORY ${PROJECT_SOURCE_DIR}
        OUTPUT_VARIABLE flags OUTPUT_STRIP_TRAILING_WHITESPACE COMMAND_ERROR_IS_FATAL ANY)
    separate_arguments(flags UNIX_COMMAND "${flags}")
    list(FILTER flags EXCLUDE REGEX "^-(g|O[0-9sz]?)$")
    list(JOIN flags " " debian_flags_${kind})
endforeach()
string(APPEND CMAKE_CXX_FLAGS " ${debian_flags_CPPFLAGS} ${debian_flags_CXXFLAGS}")
string(APPEND CMAKE_EXE_LINKER_FLAGS " ${debian_flags_LDFLAGS}")
message(STATUS "Debian's build flags: ${debian_flags_CPPFLAGS} ${debian_flags_CXXFLAGS}; "
    "linking: ${debian_flags_LDFLAGS}")
