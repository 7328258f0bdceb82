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

if(FORBID)
  execute_process(COMMAND ${OBJDUMP} -p ${PROGRAM}
    RESULT_VARIABLE rc OUTPUT_VARIABLE dump ERROR_VARIABLE err)
  if(NOT rc EQUAL 0)
    message(FATAL_ERROR "FAILED: ${OBJDUMP} -p ${PROGRAM}: ${err}")
  endif()
  string(REGEX MATCHALL "DLL Name: [^\r\n]+" imports "${dump}")
  string(REPLACE "DLL Name: " "" imports "${imports}")
  string(TOLOWER "${imports}" lower)
  message("imports: ${imports}")
  foreach(dll ${FORBID})
    string(TOLOWER "${dll}" dll)
    if(dll IN_LIST lower)
      message(FATAL_ERROR "FAILED: ${PROGRAM} imports ${dll}")
    endif()
  endforeach()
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
