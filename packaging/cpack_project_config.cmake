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
