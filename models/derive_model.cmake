# Sample models derived from the office model (models/office): a model is
# the office description with its own name, file names and defaults, a few
# features taken out and the printer commands of its accessories added. The
# derived files are written at configure time into the model's folder in
# the build tree, which cvx installs from; the office files a model does not
# change go with it unchanged.

set(CVX_OFFICE_MODEL ${CMAKE_SOURCE_DIR}/models/office)
# The including model's folder, as its messages name it.
file(RELATIVE_PATH CVX_MODEL_HERE ${CMAKE_SOURCE_DIR} ${CMAKE_CURRENT_SOURCE_DIR})

# Reads an office file into `var` and makes the configuration depend on it.
function(model_read var name)
  set_property(DIRECTORY APPEND PROPERTY CMAKE_CONFIGURE_DEPENDS ${CVX_OFFICE_MODEL}/${name})
  file(READ ${CVX_OFFICE_MODEL}/${name} text)
  set(${var} "${text}" PARENT_SCOPE)
endfunction()

# Replaces the one occurrence of `from` in the variable `var`; a text that
# no longer holds it stops the configuration rather than give a model
# without the change.
function(model_replace var from to)
  string(FIND "${${var}}" "${from}" at)
  if(at EQUAL -1)
    message(FATAL_ERROR "${CVX_MODEL_HERE}: the office description no longer holds \"${from}\"")
  endif()
  string(REPLACE "${from}" "${to}" text "${${var}}")
  set(${var} "${text}" PARENT_SCOPE)
endfunction()

# The block "*Feature: KEYWORD\n{ ... \n}" of `text`: its start and length
# in *at and *length; a feature the text lacks stops the configuration.
function(model_feature_block text keyword at length)
  string(FIND "${text}" "*Feature: ${keyword}\n{\n" start)
  if(start EQUAL -1)
    message(FATAL_ERROR "${CVX_MODEL_HERE}: the office description has no feature ${keyword}")
  endif()
  string(SUBSTRING "${text}" ${start} -1 rest)
  string(FIND "${rest}" "\n}\n" end)
  math(EXPR len "${end} + 3")
  set(${at} ${start} PARENT_SCOPE)
  set(${length} ${len} PARENT_SCOPE)
endfunction()

# Takes the feature KEYWORD out of `var`.
function(model_remove_feature var keyword)
  model_feature_block("${${var}}" ${keyword} at len)
  string(SUBSTRING "${${var}}" 0 ${at} head)
  math(EXPR tail_at "${at} + ${len}")
  string(SUBSTRING "${${var}}" ${tail_at} -1 tail)
  set(${var} "${head}${tail}" PARENT_SCOPE)
endfunction()

# Gives every option of the feature KEYWORD in `var` the job-header command
# "@PJL SET VARIABLE=VALUE" (order JOB_SETUP.ORDER); the value is the
# option's keyword in capitals unless a pair "OPTION=VALUE" of the further
# arguments names another. Options are written on one line
# ("*Option: X { *Name: "Y" }") or as a block closed by "    }".
function(model_pjl_commands var keyword order variable)
  model_feature_block("${${var}}" ${keyword} at len)
  string(SUBSTRING "${${var}}" ${at} ${len} block)
  if(block MATCHES "[;\\[\\]]")
    message(FATAL_ERROR "${CVX_MODEL_HERE}: the feature ${keyword} holds characters the derivation cannot edit")
  endif()
  string(REPLACE "\n" ";" lines "${block}")
  set(out "")
  set(open "")
  foreach(line IN LISTS lines)
    set(option "")
    if(line MATCHES "^    \\*Option: ([^ ]+) {(.*) }$")
      set(option ${CMAKE_MATCH_1})
      set(prefix "    *Option: ${CMAKE_MATCH_1} {${CMAKE_MATCH_2}")
    elseif(line MATCHES "^    \\*Option: ([^ ]+)$")
      set(open ${CMAKE_MATCH_1})
    elseif(line STREQUAL "    }" AND NOT open STREQUAL "")
      set(option ${open})
      set(open "")
    endif()
    if(NOT option STREQUAL "")
      string(TOUPPER "${option}" value)
      foreach(pair IN LISTS ARGN)
        if(pair MATCHES "^${option}=(.*)$")
          set(value "${CMAKE_MATCH_1}")
        endif()
      endforeach()
      set(command "*Command: CmdSelect { *Order: JOB_SETUP.${order} *Cmd: \"@PJL SET ${variable}=${value}<0A>\" }")
      if(line STREQUAL "    }")
        string(APPEND out "        ${command}\n    }\n")
      else()
        string(APPEND out "${prefix} ${command} }\n")
      endif()
    else()
      string(APPEND out "${line}\n")
    endif()
  endforeach()
  # the block ended with "}\n": the split left an empty last line
  string(REGEX REPLACE "\n\n$" "\n" out "${out}")
  string(SUBSTRING "${${var}}" 0 ${at} head)
  math(EXPR tail_at "${at} + ${len}")
  string(SUBSTRING "${${var}}" ${tail_at} -1 tail)
  set(${var} "${head}${out}${tail}" PARENT_SCOPE)
endfunction()

# Writes the text of `var` as NAME into DIR, only when changed, so that
# nothing depending on it rebuilds; `origin` names the office file it was
# written from, in a comment of the file's own kind (an XML document's
# after its declaration).
# Notes that the model's folder DIR holds the files named; once the model's
# CMakeLists.txt is done, a file of an earlier configuration that the model
# no longer writes is taken out of the folder, so that cvx does not install
# it beside the files that replaced it.
function(model_holds dir)
  get_property(held DIRECTORY PROPERTY CVX_MODEL_FILES)
  if(NOT held)
    # The folder goes into the deferred call now: a deferred call's
    # variables are read only when it runs, in the directory's scope.
    cmake_language(EVAL CODE "cmake_language(DEFER CALL model_prune [==[${dir}]==])")
  endif()
  set_property(DIRECTORY APPEND PROPERTY CVX_MODEL_FILES ${ARGN})
endfunction()

# Takes out of the model's folder what model_holds did not name; only ever
# a model folder of the build tree.
function(model_prune dir)
  string(FIND "${dir}" "${CMAKE_BINARY_DIR}/models/" at)
  if(NOT at EQUAL 0 OR NOT dir MATCHES "/models/[^/]+/model$")
    message(FATAL_ERROR "${CVX_MODEL_HERE}: ${dir} is not a model folder of the build tree")
  endif()
  get_property(held DIRECTORY PROPERTY CVX_MODEL_FILES)
  file(GLOB present LIST_DIRECTORIES true RELATIVE "${dir}" "${dir}/*")
  foreach(name IN LISTS present)
    if(NOT name IN_LIST held)
      file(REMOVE_RECURSE "${dir}/${name}")
    endif()
  endforeach()
endfunction()

function(model_write dir name var origin)
  file(MAKE_DIRECTORY ${dir})
  model_holds(${dir} ${name})
  set(note "Written by the build from ${origin} (${CVX_MODEL_HERE}/CMakeLists.txt).")
  if(name MATCHES "\\.xml$")
    string(FIND "${${var}}" "?>\n" end)
    if(end EQUAL -1)
      message(FATAL_ERROR "${CVX_MODEL_HERE}: ${origin} has no XML declaration")
    endif()
    math(EXPR after "${end} + 3")
    string(SUBSTRING "${${var}}" 0 ${after} head)
    string(SUBSTRING "${${var}}" ${after} -1 tail)
    set(text "${head}<!-- ${note} -->\n${tail}")
  else()
    set(text "*% ${note}\n${${var}}")
  endif()
  set(old "")
  if(EXISTS ${dir}/${name})
    file(READ ${dir}/${name} old)
  endif()
  if(NOT old STREQUAL "${text}")
    file(WRITE ${dir}/${name} "${text}")
  endif()
endfunction()

# Copies office files unchanged into DIR, with their times (to the
# nanosecond, which file(COPY) does not keep), so that every model's copy
# looks alike to the installer's check for changed files.
function(model_copy dir)
  file(MAKE_DIRECTORY ${dir})
  model_holds(${dir} ${ARGN})
  foreach(name IN LISTS ARGN)
    set_property(DIRECTORY APPEND PROPERTY CMAKE_CONFIGURE_DEPENDS ${CVX_OFFICE_MODEL}/${name})
    execute_process(COMMAND cp --preserve=timestamps ${CVX_OFFICE_MODEL}/${name} ${dir}/${name} RESULT_VARIABLE copied)
    if(NOT copied EQUAL 0)
      message(FATAL_ERROR "${CVX_MODEL_HERE}: cannot copy ${CVX_OFFICE_MODEL}/${name}")
    endif()
  endforeach()
endfunction()
