# Keeps the layers apart. Run as
#   cmake -DROOT=<source tree> -P check_layers.cmake
# A header of the platform says where it may be used with a line
#   // Layer: internal to platform/<area>   (only files of that area)
#   // Layer: internal to the platform      (the platform, the tools, the sample
#                                            model; never a driver module)
# and headers without such a line are the platform's public headers. Files of
# the driver modules (common/ and the deliverables, tests aside) include only
# public headers; no file includes another area's internal header.
#
# The UI plug-in (oemui/ui) is built of rooms that point one way: xml/ and
# sketch/ at the bottom, then core/, rules/, device/, quicksets/ and pages/
# on top. A file of a room includes only the rooms below it (its tests and
# fuzz targets, which drive the plug-in as a whole, aside), so that no
# include circle can form between them.
#
# Every offending include is listed; the script fails when there is one.
if(NOT ROOT)
  message(FATAL_ERROR "check_layers: ROOT is not set")
endif()
get_filename_component(ROOT "${ROOT}" ABSOLUTE)

set(driver_modules common commonrenderextn oemui cvprint printpreviewer services filterui cvxcopyevt)

# ---- what each platform header allows
file(GLOB_RECURSE platform_headers RELATIVE "${ROOT}" "${ROOT}/platform/*.h")
foreach(h ${platform_headers})
  file(STRINGS "${ROOT}/${h}" marker REGEX "^// Layer: internal to " LIMIT_COUNT 1)
  string(MAKE_C_IDENTIFIER "${h}" key)
  if(marker MATCHES "^// Layer: internal to (platform/[A-Za-z0-9_]+)")
    set(layer_${key} "${CMAKE_MATCH_1}")
  elseif(marker MATCHES "^// Layer: internal to the platform")
    set(layer_${key} "platform")
  else()
    set(layer_${key} "public")
  endif()
endforeach()

# ---- every include of a platform header
file(GLOB_RECURSE sources RELATIVE "${ROOT}" "${ROOT}/*.h" "${ROOT}/*.cpp" "${ROOT}/*.inc")
set(problems "")
foreach(f ${sources})
  # build folders (build/, build-asan/, ... as the project ignores them)
  # hold generated files and the checker's own bad test trees
  if(f MATCHES "^build[^/]*/" OR f MATCHES "/build/")
    continue()
  endif()
  file(STRINGS "${ROOT}/${f}" includes REGEX "^[ \t]*#[ \t]*include[ \t]*\"platform/[^\"]+\"")
  if(NOT includes)
    continue()
  endif()
  string(REGEX MATCH "^[^/]+" top "${f}")
  set(area "")
  if(f MATCHES "^(platform/[^/]+)/")
    set(area "${CMAKE_MATCH_1}")
  endif()
  set(driver FALSE)
  list(FIND driver_modules "${top}" at)
  if(at GREATER -1 AND NOT f MATCHES "/tests/")
    set(driver TRUE)
  endif()
  foreach(line ${includes})
    string(REGEX MATCH "\"platform/[^\"]+\"" inc "${line}")
    string(REPLACE "\"" "" inc "${inc}")
    string(MAKE_C_IDENTIFIER "${inc}" key)
    if(NOT DEFINED layer_${key})
      continue()  # not a header of this tree
    endif()
    set(layer "${layer_${key}}")
    if(layer MATCHES "^platform/" AND NOT area STREQUAL layer)
      string(APPEND problems "  ${f}: includes ${inc}, internal to ${layer}\n")
    elseif(driver AND NOT layer STREQUAL "public")
      string(APPEND problems "  ${f}: a driver module includes ${inc}, internal to the platform\n")
    endif()
  endforeach()
endforeach()

# ---- the rooms of the UI plug-in, lowest first (rooms of one level do not
# include each other)
set(ui_room_xml 0)
set(ui_room_sketch 0)
set(ui_room_core 1)
set(ui_room_rules 2)
set(ui_room_device 3)
set(ui_room_quicksets 4)
set(ui_room_pages 5)
file(GLOB_RECURSE ui_sources RELATIVE "${ROOT}" "${ROOT}/oemui/ui/*.h" "${ROOT}/oemui/ui/*.cpp" "${ROOT}/oemui/ui/*.inc")
foreach(f ${ui_sources})
  if(f MATCHES "/(tests|fuzz)/" OR NOT f MATCHES "^oemui/ui/([^/]+)/")
    continue()
  endif()
  set(room "${CMAKE_MATCH_1}")
  if(NOT DEFINED ui_room_${room})
    string(APPEND problems "  ${f}: not in a room of the UI plug-in (xml, sketch, core, rules, device, quicksets, pages)\n")
    continue()
  endif()
  # an include that climbs out of its folder would pass unseen: the rooms
  # are named from the source tree
  file(STRINGS "${ROOT}/${f}" climbing REGEX "^[ \t]*#[ \t]*include[ \t]*\"\\.\\./")
  foreach(line ${climbing})
    string(REGEX MATCH "\"[^\"]+\"" inc "${line}")
    string(APPEND problems "  ${f}: includes ${inc} from its own folder; name it from the source tree\n")
  endforeach()
  file(STRINGS "${ROOT}/${f}" includes REGEX "^[ \t]*#[ \t]*include[ \t]*\"oemui/ui/[^\"]+\"")
  foreach(line ${includes})
    string(REGEX MATCH "\"oemui/ui/[^\"]+\"" inc "${line}")
    string(REPLACE "\"" "" inc "${inc}")
    if(NOT inc MATCHES "^oemui/ui/([^/]+)/")
      continue()
    endif()
    set(to "${CMAKE_MATCH_1}")
    if(to STREQUAL room OR NOT DEFINED ui_room_${to})
      continue()
    endif()
    if(NOT ui_room_${to} LESS ui_room_${room})
      string(APPEND problems "  ${f}: includes ${inc}, room ${to} is not below room ${room}\n")
    endif()
  endforeach()
endforeach()

if(problems)
  message(FATAL_ERROR "layering: includes across the layers\n${problems}")
endif()
message(STATUS "layering: no include crosses the layers")
