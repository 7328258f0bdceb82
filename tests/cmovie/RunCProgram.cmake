cmake_minimum_required(VERSION 3.25)
# Runs one C program to its end and checks it: its import table names none
# of the FORBID DLLs (case-insensitive), it exits 0 and prints EXPECT.
#   cmake -DPROGRAM=<exe> [-DEMULATOR=<wine wrapper>] [-DOBJDUMP=<objdump>]
#         [-DFORBID=<dll;...>] -DEXPECT=<regex> -P RunCProgram.cmake
foreach(var PROGRAM EXPECT)
  if(NOT DEFINED ${var})
    message(FATAL_ERROR "${var} is not set")
  endif()
endforeach()

include(${CMAKE_CURRENT_LIST_DIR}/../../cmake/ImportTable.cmake)
if(FORBID)
  tesvia_forbid_imports(${OBJDUMP} ${PROGRAM} ${PROGRAM} "${FORBID}")
endif()

execute_process(COMMAND ${EMULATOR} ${PROGRAM} ${ARGS}
  RESULT_VARIABLE rc OUTPUT_VARIABLE out ERROR_VARIABLE err)
string(REPLACE "\r" "" out "${out}")
message("${out}${err}")
if(NOT rc EQUAL 0)
  message(FATAL_ERROR "FAILED: ${PROGRAM} ended with ${rc}")
endif()
if(NOT out MATCHES "${EXPECT}")
  message(FATAL_ERROR "FAILED: ${PROGRAM} did not print '${EXPECT}'")
endif()
