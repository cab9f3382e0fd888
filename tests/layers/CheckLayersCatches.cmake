cmake_minimum_required(VERSION 3.25)
# Proves that CheckLayers.cmake fails where it must: in scratch trees under
# SCRATCH_DIR, each with one include across the layers, the check must fail
# and name the file; the same tree with the include made right must pass.
#   cmake -DCHECK=<CheckLayers.cmake> -DSCRATCH_DIR=<folder> -P CheckLayersCatches.cmake
if(NOT CHECK OR NOT SCRATCH_DIR)
    message(FATAL_ERROR "CHECK and SCRATCH_DIR must be set")
endif()

# File of the tree, the include that breaks the rules, one that keeps them.
set(cases
    "model/Record.cpp|ui/Widget.h|model/Other.h"
    "model/Record.h|panels/EditPanel.h|base/Geometry.h"
    "comm/Messages.cpp|ui/Panel.h|comm/Frames.h"
    "comm/Line.h|panels/SystemPanel.h|platform/Timers.h"
    "resources/Catalogue.h|platform/Bitmap.h|base/Geometry.h"
    "platform/Bitmap.h|resources/Catalogue.h|base/Geometry.h"
    "base/Geometry.h|platform/Bitmap.h|base/Colour.h"
    "model/Store.cpp|platform/posix/FileCheck.h|platform/FileCheck.h"
    "model/Store.h|platform/qt/QtPlatform.h|platform/Timers.h"
    "model/Fake.h|platform/fake/FakeTimers.h|platform/Timers.h"
    "model/dsp/Design.cpp|platform/qt/Bitmap.h|model/Parameters.h"
    "tools/ctl/CtlMain.cpp|app/Console.h|session/EditSender.h"
    "tools/ctl/CtlLine.cpp|panels/Crossover.h|model/dsp/Crossover.h"
    "session/Session.cpp|ui/Widget.h|model/Other.h"
    "session/Session.h|panels/EditPanel.h|comm/Frames.h")

function(run_check tree result_var output_var)
    execute_process(COMMAND ${CMAKE_COMMAND} -DSOURCE_DIR=${tree} -P ${CHECK} RESULT_VARIABLE result
                    OUTPUT_VARIABLE out ERROR_VARIABLE err)
    set(${result_var} "${result}" PARENT_SCOPE)
    set(${output_var} "${out}${err}" PARENT_SCOPE)
endfunction()

set(failures "")
set(n 0)
foreach(case IN LISTS cases)
    string(REPLACE "|" ";" parts "${case}")
    list(GET parts 0 file)
    list(GET parts 1 wrong)
    list(GET parts 2 right)
    math(EXPR n "${n} + 1")
    set(tree "${SCRATCH_DIR}/tree${n}")
    file(REMOVE_RECURSE "${tree}")
    # A neighbour that keeps the rules, so the check has more than one file to judge.
    file(WRITE "${tree}/ui/Widget.h" "#pragma once\n#include \"base/Geometry.h\"\n")

    file(WRITE "${tree}/${file}" "#pragma once\n#include <vector>\n#include \"${wrong}\"\n")
    run_check("${tree}" result out)
    if(result EQUAL 0)
        list(APPEND failures "${file} including ${wrong} passed the check")
    elseif(NOT out MATCHES "${file}")
        list(APPEND failures "${file} including ${wrong} failed without naming the file:\n${out}")
    endif()

    file(WRITE "${tree}/${file}" "#pragma once\n#include <vector>\n#include \"${right}\"\n")
    run_check("${tree}" result out)
    if(NOT result EQUAL 0)
        list(APPEND failures "${file} including ${right} was refused:\n${out}")
    endif()
endforeach()

if(failures)
    list(JOIN failures "\n  " text)
    message(FATAL_ERROR "The layer check misjudged:\n  ${text}")
endif()
message(STATUS "The layer check caught each of ${n} includes across the layers")
