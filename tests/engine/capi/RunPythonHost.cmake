# Runs c_host.py with a copy of the Python interpreter placed in the build's
# program folder: the engine loads module libraries from the folder of the
# program that hosts it, and for a Python host that program is the
# interpreter.
#   cmake -DPYTHON=<interpreter> -DBIN=<program folder> -DSCRIPT=<c_host.py> -P RunPythonHost.cmake
cmake_minimum_required(VERSION 3.25)
execute_process(COMMAND ${PYTHON} -c "import os, sys; print(os.path.realpath(sys.executable))"
  OUTPUT_VARIABLE real OUTPUT_STRIP_TRAILING_WHITESPACE RESULT_VARIABLE rc)
if(NOT rc EQUAL 0 OR NOT EXISTS "${real}")
  message(FATAL_ERROR "FAILED: no interpreter behind ${PYTHON}")
endif()
file(COPY_FILE ${real} ${BIN}/python-host ONLY_IF_DIFFERENT)
execute_process(COMMAND ${BIN}/python-host ${SCRIPT} ${BIN} WORKING_DIRECTORY ${BIN}
  RESULT_VARIABLE rc OUTPUT_VARIABLE out ERROR_VARIABLE err)
message("${out}${err}")
if(NOT rc EQUAL 0)
  message(FATAL_ERROR "FAILED: the Python host ended with ${rc}")
endif()
