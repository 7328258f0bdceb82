# Script helpers (for cmake -P): the DLLs a Windows program imports, read
# from its import table, and the check that it imports none of a list. The
# tests that prove a C program shares nothing with MinGW's C++ runtime use
# them.

# Sets `out` to the lower-case names of the DLLs `program` imports.
function(tesvia_imported_dlls objdump program out)
  execute_process(COMMAND ${objdump} -p ${program}
    RESULT_VARIABLE rc OUTPUT_VARIABLE dump ERROR_VARIABLE err)
  if(NOT rc EQUAL 0)
    message(FATAL_ERROR "FAILED: ${objdump} -p ${program}: ${err}")
  endif()
  string(REGEX MATCHALL "DLL Name: [^\r\n]+" imports "${dump}")
  string(REPLACE "DLL Name: " "" imports "${imports}")
  string(TOLOWER "${imports}" imports)
  set(${out} "${imports}" PARENT_SCOPE)
endfunction()

# Fails the script when `program` (called `label` in the messages) imports
# any DLL of `forbidden`, whatever its case.
function(tesvia_forbid_imports objdump program label forbidden)
  tesvia_imported_dlls(${objdump} ${program} imports)
  message("${label}: imports ${imports}")
  foreach(dll ${forbidden})
    string(TOLOWER "${dll}" dll)
    if(dll IN_LIST imports)
      message(FATAL_ERROR "FAILED: ${label} imports ${dll}")
    endif()
  endforeach()
endfunction()
