cmake_minimum_required(VERSION 3.25)
# Fails when a source file includes across the layers: a folder may include
# only the folders below it, and Qt only where the platform meets it.
#   cmake -DSOURCE_DIR=<repository> -P CheckLayers.cmake
if(NOT SOURCE_DIR)
    message(FATAL_ERROR "SOURCE_DIR is not set")
endif()

# Folder (first match wins) and the project folders its files may include.
set(rules
    "base:base"
    "platform/qt:base,platform,resources"
    "platform:base,platform"
    "resources:base,resources"
    "ui:base,platform,resources,ui"
    "model:base,platform,model"
    "comm:base,platform,comm"
    "session:base,platform,model,comm,session"
    "panels:base,platform,resources,ui,model,session,panels"
    "app:base,platform,resources,ui,model,comm,session,panels,app"
    "tools/ctl:tools,base,platform,model,comm,session,panels,app"
    "tools/linesim:tools,base,resources,platform,comm,model"
    "tools:tools,base,resources,platform")
# Where Qt headers may be included.
set(qt_allowed "platform/qt/" "app/main.cpp" "tools/")
set(qt_allowed_text "platform/qt/, app/main.cpp, tools/")

set(faults "")
foreach(rule IN LISTS rules)
    string(REPLACE ":" ";" parts "${rule}")
    list(GET parts 0 folder)
    list(GET parts 1 allowed)
    set(allowed_text "${allowed}")
    string(REPLACE "," ";" allowed "${allowed}")
    file(GLOB_RECURSE files RELATIVE "${SOURCE_DIR}" "${SOURCE_DIR}/${folder}/*.h" "${SOURCE_DIR}/${folder}/*.cpp")
    foreach(file IN LISTS files)
        # A file is judged by the first rule whose folder holds it.
        if(file IN_LIST checked)
            continue()
        endif()
        list(APPEND checked "${file}")
        file(STRINGS "${SOURCE_DIR}/${file}" includes REGEX "^[ \t]*#[ \t]*include")
        foreach(line IN LISTS includes)
            if(line MATCHES "#[ \t]*include[ \t]*\"([a-z_]+)/")
                set(target "${CMAKE_MATCH_1}")
                if(NOT target IN_LIST allowed)
                    list(APPEND faults "${file}: ${line}  (${folder} may include ${allowed_text})")
                endif()
            endif()
            if(line MATCHES "#[ \t]*include[ \t]*<(Q[A-Za-z]+|Qt[A-Za-z]*/)")
                set(qt_ok FALSE)
                foreach(place IN LISTS qt_allowed)
                    string(FIND "${file}" "${place}" at)
                    if(at EQUAL 0)
                        set(qt_ok TRUE)
                    endif()
                endforeach()
                if(NOT qt_ok)
                    list(APPEND faults "${file}: ${line}  (Qt only in ${qt_allowed_text})")
                endif()
            endif()
        endforeach()
    endforeach()
endforeach()

if(faults)
    list(JOIN faults "\n  " text)
    message(FATAL_ERROR "Includes across the layers:\n  ${text}")
endif()
list(LENGTH checked count)
message(STATUS "${count} files keep to their layers")
