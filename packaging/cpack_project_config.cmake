# Read by cpack before it makes a package.
#
# An installed tool sits in a system folder: a portable build there would look for comm.set
# beside itself, fail to save it as a user, and as root write into /usr/bin.
if(NOT CPACK_CO2_INSTALLED_LAYOUT)
    message(FATAL_ERROR
        "This build keeps comm.set beside the executable (a portable build) and is not for "
        "packaging. Make packages with scripts/package, which configures with "
        "-DCO2_INSTALLED_LAYOUT=ON.")
endif()

# The version the packed programs were built with (packaging/CMakeLists.txt).
if(NOT EXISTS "${CPACK_CO2_VERSION_HEADER}")
    message(FATAL_ERROR "${CPACK_CO2_VERSION_HEADER} is missing: build before packing.")
endif()
file(STRINGS "${CPACK_CO2_VERSION_HEADER}" version_line REGEX "^#define CO2_VERSION ")
if(NOT version_line MATCHES "^#define CO2_VERSION \"([0-9A-Za-z.+~-]+)\"$")
    message(FATAL_ERROR "${CPACK_CO2_VERSION_HEADER} gives no version")
endif()
set(CPACK_PACKAGE_VERSION "${CMAKE_MATCH_1}")
set(CPACK_DEBIAN_PACKAGE_VERSION "${CMAKE_MATCH_1}")
