# Installs the build into a fresh temporary prefix and checks what a desktop
# needs is there: both programs (and that they run from there), the desktop
# entry (valid, when desktop-file-validate is at hand) with the project file
# type, the type itself, the icon at every size and the README.
#
#   cmake -DBUILD_DIR=... -DPREFIX=... -DSIZES="16;22;..." -P CheckInstall.cmake
cmake_minimum_required(VERSION 3.25)

file(REMOVE_RECURSE "${PREFIX}")
execute_process(COMMAND "${CMAKE_COMMAND}" --install "${BUILD_DIR}" --prefix "${PREFIX}" RESULT_VARIABLE result
                OUTPUT_QUIET)
if(NOT result EQUAL 0)
    message(FATAL_ERROR "cmake --install failed: ${result}")
endif()

function(expect_file path)
    if(NOT EXISTS "${PREFIX}/${path}")
        message(FATAL_ERROR "missing after install: ${path}")
    endif()
endfunction()

foreach(program trx-editor trx-linesim)
    expect_file(bin/${program})
    execute_process(COMMAND "${PREFIX}/bin/${program}" --help RESULT_VARIABLE result OUTPUT_VARIABLE out
                    ERROR_VARIABLE err)
    if(NOT result EQUAL 0 OR NOT out MATCHES "${program}")
        message(FATAL_ERROR "installed ${program} --help failed (${result}): ${out}${err}")
    endif()
endforeach()
execute_process(COMMAND "${PREFIX}/bin/trx-editor" --version OUTPUT_VARIABLE version)
if(NOT version MATCHES "^trx-editor [0-9]+\\.[0-9]+")
    message(FATAL_ERROR "installed trx-editor --version says: ${version}")
endif()

set(entry share/applications/trx-editor.desktop)
expect_file(${entry})
file(READ "${PREFIX}/${entry}" text)
foreach(line "Exec=trx-editor %f" "Icon=trx-editor" "MimeType=application/x-trx-project;")
    string(FIND "${text}" "${line}" at)
    if(at LESS 0)
        message(FATAL_ERROR "${entry} lacks '${line}'")
    endif()
endforeach()
find_program(VALIDATE desktop-file-validate)
if(VALIDATE)
    execute_process(COMMAND "${VALIDATE}" "${PREFIX}/${entry}" RESULT_VARIABLE result OUTPUT_VARIABLE out
                    ERROR_VARIABLE out)
    if(NOT result EQUAL 0 OR NOT out STREQUAL "")
        message(FATAL_ERROR "desktop-file-validate: ${out}")
    endif()
else()
    message(STATUS "desktop-file-validate not found: the entry was not validated")
endif()

set(type share/mime/packages/trx-editor.xml)
expect_file(${type})
file(READ "${PREFIX}/${type}" text)
if(NOT text MATCHES "type=\"application/x-trx-project\"" OR NOT text MATCHES "pattern=\"\\*\\.ksy\"")
    message(FATAL_ERROR "${type} does not give *.ksy the project type")
endif()

# Each icon is a PNG of its size: the width and height stand in the header.
foreach(size IN LISTS SIZES)
    set(icon share/icons/hicolor/${size}x${size}/apps/trx-editor.png)
    expect_file(${icon})
    file(READ "${PREFIX}/${icon}" header LIMIT 24 HEX)
    string(SUBSTRING "${header}" 0 16 magic)
    string(SUBSTRING "${header}" 32 8 width)
    string(SUBSTRING "${header}" 40 8 height)
    math(EXPR w "0x${width}")
    math(EXPR h "0x${height}")
    if(NOT magic STREQUAL "89504e470d0a1a0a" OR NOT w EQUAL size OR NOT h EQUAL size)
        message(FATAL_ERROR "${icon} is not a ${size} x ${size} PNG (${w} x ${h})")
    endif()
endforeach()

expect_file(share/doc/trx-editor/README.md)
file(REMOVE_RECURSE "${PREFIX}")
