# Runs the sample host (cmake -P, from its test) and holds the host guide's
# pictures of that run against it: every line of a block of the guide marked
# "<!-- printed by the sample host -->" must be a line of what the host
# printed, and every line of one marked
# "<!-- written by the sample host to log\trace.txt -->" a line of its trace.
# Numbers may differ (times, thread ids, workers); all else must be equal.
#
# -DEMULATOR= the Wine runner, -DHOST= the program, -DGUIDE= docs/host-guide.md
cmake_minimum_required(VERSION 3.20)
get_filename_component(dir ${HOST} DIRECTORY)
execute_process(COMMAND ${EMULATOR} ${HOST} WORKING_DIRECTORY ${dir}
  OUTPUT_FILE ${dir}/transcript.txt RESULT_VARIABLE rc)
# What the host printed, for the test's own output (FAILED lines included).
execute_process(COMMAND ${CMAKE_COMMAND} -E cat ${dir}/transcript.txt)
if(NOT rc EQUAL 0)
  message(FATAL_ERROR "the sample host exited with ${rc}")
endif()

# The lines of a file with every run of digits as "#", between newlines.
function(normalised_lines path out)
  file(READ ${path} text)
  string(REPLACE "\r" "" text "${text}")
  string(REGEX REPLACE "[0-9]+" "#" text "${text}")
  set(${out} "\n${text}\n" PARENT_SCOPE)
endfunction()
normalised_lines(${dir}/transcript.txt printed)
normalised_lines(${dir}/log/trace.txt traced)

file(STRINGS ${GUIDE} guide)
set(against "")
set(inside OFF)
set(checked 0)
foreach(line IN LISTS guide)
  if(inside)
    if(line STREQUAL "```")
      set(inside OFF)
      set(against "")
      continue()
    endif()
    string(REGEX REPLACE "[0-9]+" "#" shown "${line}")
    string(FIND "${${against}}" "\n${shown}\n" at)
    if(at EQUAL -1)
      message(SEND_ERROR "docs/host-guide.md shows a line the sample host did not write (${against}):\n${line}")
    endif()
    math(EXPR checked "${checked} + 1")
  elseif(line STREQUAL "<!-- printed by the sample host -->")
    set(against printed)
  elseif(line STREQUAL "<!-- written by the sample host to log\\trace.txt -->")
    set(against traced)
  elseif(against AND line MATCHES "^```")
    set(inside ON)
  else()
    set(against "")
  endif()
endforeach()
if(checked EQUAL 0)
  message(SEND_ERROR "docs/host-guide.md shows no marked picture of the sample's run")
endif()
