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
  # the UI plug-in's rooms, each including the rooms below it; tests and
  # fuzz targets drive the plug-in as a whole
  file(WRITE "${dir}/oemui/ui/xml/xmlrules.h" "#pragma once\n")
  file(WRITE "${dir}/oemui/ui/sketch/pagesketch.h" "#pragma once\n#include \"platform/gdi/wingdi.h\"\n")
  file(WRITE "${dir}/oemui/ui/core/oemui.h"
       "#pragma once\n#include \"oemui/ui/sketch/pagesketch.h\"\n#include \"oemui/ui/xml/xmlrules.h\"\n")
  file(WRITE "${dir}/oemui/ui/rules/callbacks.cpp" "#include \"oemui/ui/core/oemui.h\"\n")
  file(WRITE "${dir}/oemui/ui/device/bidiautoconfig.h" "#pragma once\n#include \"oemui/ui/core/oemui.h\"\n")
  file(WRITE "${dir}/oemui/ui/quicksets/manager.cpp" "#include \"oemui/ui/device/bidiautoconfig.h\"\n")
  file(WRITE "${dir}/oemui/ui/pages/color/colortab.h"
       "#pragma once\n#include \"oemui/ui/quicksets/quickset.h\"\n#include \"oemui/ui/pages/layout/effectstab.h\"\n")
  file(WRITE "${dir}/oemui/ui/core/tests/sheet_test.cpp" "#include \"oemui/ui/pages/color/colortab.h\"\n")
  file(WRITE "${dir}/oemui/ui/xml/fuzz/rules_fuzz.cpp" "#include \"oemui/ui/core/oemui.h\"\n")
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

# a room of the UI plug-in including one above it
write_tree("${WORK}/room")
file(WRITE "${WORK}/room/oemui/ui/core/pagelist.cpp" "#include \"oemui/ui/core/oemui.h\"\n#include \"oemui/ui/pages/color/colortab.h\"\n")
expect("room" "${WORK}/room" fail
       "oemui/ui/core/pagelist.cpp: includes oemui/ui/pages/color/colortab.h, room pages is not below room core")

# a header closing a circle between two rooms
write_tree("${WORK}/circle")
file(WRITE "${WORK}/circle/oemui/ui/core/sheet.h" "#pragma once\n#include \"oemui/ui/rules/context.h\"\n")
file(WRITE "${WORK}/circle/oemui/ui/rules/context.h" "#pragma once\n#include \"oemui/ui/core/sheet.h\"\n")
expect("circle" "${WORK}/circle" fail "oemui/ui/core/sheet.h: includes oemui/ui/rules/context.h")

# the two bottom rooms do not include each other
write_tree("${WORK}/level")
file(WRITE "${WORK}/level/oemui/ui/sketch/pagesketch.cpp" "#include \"oemui/ui/xml/xmlrules.h\"\n")
expect("level" "${WORK}/level" fail "oemui/ui/sketch/pagesketch.cpp: includes oemui/ui/xml/xmlrules.h")

# an include that climbs out of its folder
write_tree("${WORK}/climb")
file(WRITE "${WORK}/climb/oemui/ui/rules/callbacks.cpp" "#include \"../pages/color/colortab.h\"\n")
expect("climb" "${WORK}/climb" fail "oemui/ui/rules/callbacks.cpp: includes \"../pages/color/colortab.h\" from its own folder")

# a folder of the plug-in that is no room
write_tree("${WORK}/stray")
file(WRITE "${WORK}/stray/oemui/ui/widgets/slider.cpp" "#include \"oemui/ui/core/oemui.h\"\n")
expect("stray" "${WORK}/stray" fail "oemui/ui/widgets/slider.cpp: not in a room")

if(failures)
  message(FATAL_ERROR "${failures}")
endif()
