# Builds the Debian package from the build folder and runs lintian on it:
# no error and no warning, pedantic tags included. Informational tags are
# printed and allowed (ARCHITECTURE.md lists the ones that stay and why).
#
#   cmake -DBUILD_DIR=... -DWORK_DIR=... -P CheckPackage.cmake
cmake_minimum_required(VERSION 3.25)

find_program(LINTIAN lintian)
if(NOT LINTIAN)
    message(STATUS "lintian not found (scripts/install-deps.sh installs it): the package was not checked")
    return()
endif()
file(REMOVE_RECURSE "${WORK_DIR}")
file(MAKE_DIRECTORY "${WORK_DIR}")
execute_process(COMMAND cpack -G DEB -B "${WORK_DIR}" --config "${BUILD_DIR}/CPackConfig.cmake"
                RESULT_VARIABLE result OUTPUT_VARIABLE out ERROR_VARIABLE out)
file(GLOB debs "${WORK_DIR}/*.deb")
if(NOT result EQUAL 0 OR NOT debs)
    message(FATAL_ERROR "cpack -G DEB failed (${result}): ${out}")
endif()
list(GET debs 0 deb)
# Root may run lintian, but it says so with a tag of its own.
execute_process(COMMAND "${LINTIAN}" --pedantic --info --display-info --allow-root --tag-display-limit 0 "${deb}"
                RESULT_VARIABLE result OUTPUT_VARIABLE out ERROR_VARIABLE err)
message(STATUS "lintian --pedantic ${deb}:\n${out}${err}")
if(out MATCHES "(^|\n)[EW]: ")
    message(FATAL_ERROR "lintian reports errors or warnings:\n${out}")
endif()
if(NOT result EQUAL 0 AND NOT result EQUAL 1)
    message(FATAL_ERROR "lintian failed (${result}): ${err}")
endif()
file(REMOVE_RECURSE "${WORK_DIR}")
