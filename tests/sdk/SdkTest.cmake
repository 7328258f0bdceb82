# Installs the SDK from the engine's build folder and builds the small host
# in examples/sdk-host against it from a folder outside the source tree: once as a host
# author would, with the SDK's toolchain file and run by the SDK's Wine
# runner (once more with a runtime DLL missing, which the runner must name),
# and once for each host the configuration must refuse, with the reason it
# must give.
#   cmake -DBUILD=<engine build> -DWORK=<scratch folder> -DSOURCE=<this folder> -DHOST=<host sources>
#         -DPREFIX=<Wine prefix> -P SdkTest.cmake
foreach(var BUILD WORK SOURCE HOST PREFIX)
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
# The SDK's own toolchain file: the usual cross settings (packages from the
# target's root only) and still no prefix path needed.
set(toolchain ${sdk}/toolchain/mingw-posix.cmake)
set(runner ${sdk}/tools/wine-run.sh)
set(found -DCMAKE_PREFIX_PATH=${sdk})

# name | configure arguments (blank-separated) | what configure must say ("" when it must succeed)
set(cases
  "builds and runs|-DCMAKE_TOOLCHAIN_FILE=${toolchain} -DCMAKE_CXX_STANDARD=14|"
  "another compiler family|${found} -DCMAKE_CXX_COMPILER=clang++|the C\\+\\+ compiler is Clang"
  "native compiler|${found} -DCMAKE_CXX_COMPILER=g++|the engine is a 32-bit Windows DLL"
  "win32 thread model|-DCMAKE_TOOLCHAIN_FILE=${toolchain} -DCMAKE_CXX_COMPILER=${SOURCE}/fake-win32-g++.sh|uses the 'win32' thread model"
  "static link flags|-DCMAKE_TOOLCHAIN_FILE=${toolchain} -DCMAKE_EXE_LINKER_FLAGS=-static|CMAKE_EXE_LINKER_FLAGS holds -static:"
  "static link option on the target|-DCMAKE_TOOLCHAIN_FILE=${toolchain} -DSDK_HOST_STATIC=ON|target SdkHost: its LINK_OPTIONS hold -static;"
  "static C++ runtime as a link item|-DCMAKE_TOOLCHAIN_FILE=${toolchain} -DSDK_HOST_LINK=-static-libstdc++|target SdkHost: its LINK_LIBRARIES hold -static-libstdc\\+\\+;"
  "static libgcc from a linked interface library|-DCMAKE_TOOLCHAIN_FILE=${toolchain} -DSDK_HOST_LINK=interface:-static-libgcc|target SdkHostRuntime: its INTERFACE_LINK_OPTIONS hold -static-libgcc;"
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
  execute_process(COMMAND ${CMAKE_COMMAND} -G Ninja -S ${WORK}/host-src -B ${build} ${args}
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
  execute_process(COMMAND ${CMAKE_COMMAND} -E env WINEPREFIX=${PREFIX} ${runner} ${build}/SdkHost.exe
    WORKING_DIRECTORY ${build}
    RESULT_VARIABLE rc OUTPUT_VARIABLE out ERROR_VARIABLE err)
  string(REPLACE "\r" "" out "${out}")
  if(NOT rc EQUAL 0 OR NOT out MATCHES "sdk host: ok")
    message("FAILED: ${name}: the host ran with exit code ${rc}:\n${out}${err}")
    math(EXPR failures "${failures} + 1")
    continue()
  endif()
  message("ok: ${name}")
  # Without a runtime DLL the program cannot start: the runner must say
  # which DLL and what to do, not only end with 53.
  file(REMOVE ${build}/libstdc++-6.dll)
  execute_process(COMMAND ${CMAKE_COMMAND} -E env WINEPREFIX=${PREFIX} ${runner} ${build}/SdkHost.exe
    WORKING_DIRECTORY ${build}
    RESULT_VARIABLE rc OUTPUT_VARIABLE out ERROR_VARIABLE err)
  if(NOT rc EQUAL 53 OR NOT err MATCHES "libstdc\\+\\+-6\\.dll[^\n]*not found"
     OR NOT err MATCHES "did not start because that DLL was not found")
    message("FAILED: ${name}, a runtime DLL missing: exit code ${rc}, messages:\n${out}${err}")
    math(EXPR failures "${failures} + 1")
  else()
    message("ok: ${name}, a runtime DLL missing: the runner names it")
  endif()
endforeach()

if(failures GREATER 0)
  message(FATAL_ERROR "FAILED: ${failures} SDK case(s)")
endif()
