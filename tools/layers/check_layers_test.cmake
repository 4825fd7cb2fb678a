# The layering check on small trees of its own: each offending include is
# reported, and a tree without one passes. Run as
#   cmake -DCHECK=<check_layers.cmake> -DWORK=<scratch folder> -P check_layers_test.cmake
set(failures "")

function(write_tree dir)
  file(REMOVE_RECURSE "${dir}")
  file(WRITE "${dir}/platform/gdi/internal.h" "// Layer: internal to platform/gdi\n#pragma once\n")
  file(WRITE "${dir}/platform/gdi/wingdi.h" "#pragma once\n#include \"platform/gdi/internal.h\"\n")
  file(WRITE "${dir}/platform/gfx/raster.h" "// Drawing kernel.\n// Layer: internal to the platform\n#pragma once\n")
  file(WRITE "${dir}/platform/ddi/device.cpp" "#include \"platform/gfx/raster.h\"\n#include \"platform/gdi/wingdi.h\"\n")
  file(WRITE "${dir}/common/tests/canvas_test.cpp" "#include \"platform/gfx/raster.h\"\n")
  file(WRITE "${dir}/tools/cvx/print.cpp" "#include \"platform/gfx/raster.h\"\n")
endfunction()

function(expect name dir result pattern)
  execute_process(COMMAND ${CMAKE_COMMAND} -DROOT=${dir} -P ${CHECK} RESULT_VARIABLE rc OUTPUT_VARIABLE out
                  ERROR_VARIABLE err)
  set(text "${out}${err}")
  if(result STREQUAL "pass" AND NOT rc EQUAL 0)
    set(failures "${failures}${name}: the check failed on a sound tree:\n${text}\n" PARENT_SCOPE)
  elseif(result STREQUAL "fail" AND rc EQUAL 0)
    set(failures "${failures}${name}: the check passed\n" PARENT_SCOPE)
  elseif(result STREQUAL "fail" AND NOT text MATCHES "${pattern}")
    set(failures "${failures}${name}: the report does not name the include (${pattern}):\n${text}\n" PARENT_SCOPE)
  endif()
endfunction()

# a sound tree: an area's own internal header, the platform's internals from
# the platform, the tools and a driver module's tests
write_tree("${WORK}/sound")
expect("sound tree" "${WORK}/sound" pass "")

# another area's internal header
write_tree("${WORK}/area")
file(WRITE "${WORK}/area/platform/ddi/font.cpp" "#include \"platform/gdi/internal.h\"\n")
expect("area" "${WORK}/area" fail "platform/ddi/font.cpp: includes platform/gdi/internal.h")

# a driver module reaching into the platform's internals
write_tree("${WORK}/driver")
file(WRITE "${WORK}/driver/common/duplexdata.cpp" "#include \"platform/gfx/raster.h\"\n#include \"platform/gdi/wingdi.h\"\n")
expect("driver" "${WORK}/driver" fail "common/duplexdata.cpp: a driver module includes platform/gfx/raster.h")

# a deliverable's file including an area's internal header
write_tree("${WORK}/deliverable")
file(WRITE "${WORK}/deliverable/commonrenderextn/render/band.cpp" "  #  include \"platform/gdi/internal.h\"\n")
expect("deliverable" "${WORK}/deliverable" fail "commonrenderextn/render/band.cpp: includes platform/gdi/internal.h")

if(failures)
  message(FATAL_ERROR "${failures}")
endif()
