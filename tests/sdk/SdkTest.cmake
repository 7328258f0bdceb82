# Installs the SDK from the engine's build folder and builds the small host
# in examples/sdk-host against it from a folder outside the source tree: once as a host
# author would, run under Wine, and once for each host the configuration
# must refuse, with the reason it must give.
#   cmake -DBUILD=<engine build> -DWORK=<scratch folder> -DSOURCE=<this folder> -DHOST=<host sources>
#         -DEMULATOR=<wine wrapper> -P SdkTest.cmake
foreach(var BUILD WORK SOURCE HOST EMULATOR)
  if(NOT DEFINED ${var})
    message(FATAL_ERROR "${var} is not set")
  endif()
endforeach()

file(REMOVE_RECURSE ${WORK})
set(sdk ${WORK}/sdk)
execute_process(COMMAND ${CMAKE_COMMAND} --install ${BUILD} --prefix ${sdk}
  RESULT_VARIABLE rc OUTPUT_VARIABLE out ERROR_VARIABLE out)
if(NOT rc EQUAL 0)
  message(FATAL_ERROR "FAILED: cmake --install: ${out}")
endif()

# The host's sources are copied away, so nothing but the SDK is near them.
file(COPY ${HOST}/ DESTINATION ${WORK}/host-src)
set(toolchain ${WORK}/host-src/mingw-posix.cmake)

# name | configure arguments (blank-separated) | what configure must say ("" when it must succeed)
set(cases
  "builds and runs|-DCMAKE_TOOLCHAIN_FILE=${toolchain} -DCMAKE_CXX_STANDARD=14|"
  "another compiler family|-DCMAKE_CXX_COMPILER=clang++|the C\\+\\+ compiler is Clang"
  "native compiler|-DCMAKE_CXX_COMPILER=g++|the engine is a 32-bit Windows DLL"
  "win32 thread model|-DCMAKE_TOOLCHAIN_FILE=${toolchain} -DCMAKE_CXX_COMPILER=${SOURCE}/fake-win32-g++.sh|uses the 'win32' thread model"
  "static link flags|-DCMAKE_TOOLCHAIN_FILE=${toolchain} -DCMAKE_EXE_LINKER_FLAGS=-static|CMAKE_EXE_LINKER_FLAGS holds -static:"
  "static link option on the target|-DCMAKE_TOOLCHAIN_FILE=${toolchain} -DSDK_HOST_STATIC=ON|target SdkHost: its LINK_OPTIONS hold -static;"
  "a newer major version|-DCMAKE_TOOLCHAIN_FILE=${toolchain} -DSDK_HOST_WANTS=2.0|requested version .2\\.0."
)

set(failures 0)
set(index 0)
foreach(case ${cases})
  string(REGEX MATCH "^([^|]*)\\|([^|]*)\\|(.*)$" _ "${case}")
  set(name "${CMAKE_MATCH_1}")
  separate_arguments(args UNIX_COMMAND "${CMAKE_MATCH_2}")
  set(expect "${CMAKE_MATCH_3}")
  math(EXPR index "${index} + 1")
  set(build ${WORK}/host-build-${index})
  execute_process(COMMAND ${CMAKE_COMMAND} -G Ninja -S ${WORK}/host-src -B ${build}
      -DCMAKE_PREFIX_PATH=${sdk} ${args}
    RESULT_VARIABLE rc OUTPUT_VARIABLE out ERROR_VARIABLE out)
  # CMake wraps long messages: compare the text with its line breaks joined.
  string(REGEX REPLACE "\n +" " " joined "${out}")
  if(expect)
    if(rc EQUAL 0)
      message("FAILED: ${name}: configure succeeded, expected a refusal matching '${expect}'")
      math(EXPR failures "${failures} + 1")
    elseif(NOT joined MATCHES "${expect}")
      message("FAILED: ${name}: configure refused without '${expect}':\n${out}")
      math(EXPR failures "${failures} + 1")
    else()
      message("ok: ${name}: refused")
    endif()
    continue()
  endif()
  if(NOT rc EQUAL 0)
    message("FAILED: ${name}: configure: ${out}")
    math(EXPR failures "${failures} + 1")
    continue()
  endif()
  execute_process(COMMAND ${CMAKE_COMMAND} --build ${build}
    RESULT_VARIABLE rc OUTPUT_VARIABLE out ERROR_VARIABLE out)
  if(NOT rc EQUAL 0)
    message("FAILED: ${name}: build: ${out}")
    math(EXPR failures "${failures} + 1")
    continue()
  endif()
  execute_process(COMMAND ${EMULATOR} ${build}/SdkHost.exe
    WORKING_DIRECTORY ${build}
    RESULT_VARIABLE rc OUTPUT_VARIABLE out ERROR_VARIABLE err)
  string(REPLACE "\r" "" out "${out}")
  if(NOT rc EQUAL 0 OR NOT out MATCHES "sdk host: ok")
    message("FAILED: ${name}: the host ran with exit code ${rc}:\n${out}${err}")
    math(EXPR failures "${failures} + 1")
  else()
    message("ok: ${name}")
  endif()
endforeach()

if(failures GREATER 0)
  message(FATAL_ERROR "FAILED: ${failures} SDK case(s)")
endif()
