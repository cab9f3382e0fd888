cmake_minimum_required(VERSION 3.25)
# Fails when a source file includes across the layers: a folder may include
# only the folders below it (some of their subfolders not), and Qt only where
# the platform meets it.
#   cmake -DSOURCE_DIR=<repository> -P CheckLayers.cmake
if(NOT SOURCE_DIR)
    message(FATAL_ERROR "SOURCE_DIR is not set")
endif()

# Folder (first match wins) and the project folders its files may include.
# An include is judged by the longest folder of the list that holds it, so a
# folder may be allowed while a subfolder of it ("!platform/qt") is not.
set(rules
    "base:base"
    "platform/qt:base,platform,resources"
    "platform:base,platform"
    "resources:base,resources"
    "ui:base,platform,resources,ui"
    "model:base,platform,model,!platform/posix,!platform/qt,!platform/fake"
    "comm:base,platform,comm"
    "session:base,platform,model,comm,session"
    "server:base,platform,model,comm,session,server"
    "panels:base,platform,resources,ui,model,session,panels"
    "app:base,platform,resources,ui,model,comm,session,server,panels,app"
    "tools/ctl:tools,base,platform,model,comm,session,server"
    "tools/linesim:tools,base,resources,platform,comm,model"
    "tools:tools,base,resources,platform")
# Where Qt headers may be included.
set(qt_allowed "platform/qt/" "app/main.cpp" "tools/" "server/")
set(qt_allowed_text "platform/qt/, app/main.cpp, tools/, server/")

set(faults "")
foreach(rule IN LISTS rules)
    string(REPLACE ":" ";" parts "${rule}")
    list(GET parts 0 folder)
    list(GET parts 1 allowed)
    string(REPLACE "," ";" allowed "${allowed}")
    set(allowed_text "")
    set(denied_text "")
    foreach(entry IN LISTS allowed)
        if(entry MATCHES "^!(.*)")
            list(APPEND denied_text "${CMAKE_MATCH_1}")
        else()
            list(APPEND allowed_text "${entry}")
        endif()
    endforeach()
    list(JOIN allowed_text ", " allowed_text)
    if(denied_text)
        list(JOIN denied_text ", " denied_text)
        string(APPEND allowed_text " but not ${denied_text}")
    endif()
    file(GLOB_RECURSE files RELATIVE "${SOURCE_DIR}" "${SOURCE_DIR}/${folder}/*.h" "${SOURCE_DIR}/${folder}/*.cpp")
    foreach(file IN LISTS files)
        # A file is judged by the first rule whose folder holds it.
        if(file IN_LIST checked)
            continue()
        endif()
        list(APPEND checked "${file}")
        file(STRINGS "${SOURCE_DIR}/${file}" includes REGEX "^[ \t]*#[ \t]*include")
        foreach(line IN LISTS includes)
            if(line MATCHES "#[ \t]*include[ \t]*\"([a-z_]+/[^\"]*)\"")
                # The longest entry that holds the included path decides.
                set(target "${CMAKE_MATCH_1}")
                set(best "")
                set(best_length 0)
                foreach(entry IN LISTS allowed)
                    string(REGEX REPLACE "^!" "" entry_folder "${entry}")
                    string(FIND "${target}" "${entry_folder}/" at)
                    string(LENGTH "${entry_folder}" entry_length)
                    if(at EQUAL 0 AND entry_length GREATER best_length)
                        set(best "${entry}")
                        set(best_length ${entry_length})
                    endif()
                endforeach()
                if(best STREQUAL "" OR best MATCHES "^!")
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
