# Installs the SDK from the engine's build folder and builds the small host
# in examples/sdk-host against it from a folder outside the source tree: once as a host
# author would, run under Wine by the SDK's runner (also with the SDK's own
# toolchain file and no prefix path, and then with a runtime DLL missing,
# which the runner must name), and once for each host the configuration
# must refuse, with the reason it must give. Given the build folder of the
# other pointer size too, it installs that SDK beside and checks that a host
# of each pointer size finds its own on one CMAKE_PREFIX_PATH, whatever the
# order, and that a host that finds only the other is told both sizes.
#   cmake -DBUILD=<engine build> -DBITS=<32|64> [-DOTHER_BUILD=<build of the other size>]
#         -DWORK=<scratch folder> -DSOURCE=<this folder> -DHOST=<host sources>
#         -DPREFIX=<Wine prefix> -P SdkTest.cmake
foreach(var BUILD BITS WORK SOURCE HOST PREFIX)
  if(NOT DEFINED ${var})
    message(FATAL_ERROR "${var} is not set")
  endif()
endforeach()

file(REMOVE_RECURSE ${WORK})
set(sdk ${WORK}/sdk)
set(other_sdk ${WORK}/sdk-other)
set(installs "${BUILD}|${sdk}")
if(DEFINED OTHER_BUILD)
  list(APPEND installs "${OTHER_BUILD}|${other_sdk}")
endif()
foreach(install ${installs})
  string(REPLACE "|" ";" install "${install}")
  list(GET install 0 from)
  list(GET install 1 to)
  execute_process(COMMAND ${CMAKE_COMMAND} --install ${from} --prefix ${to}
    RESULT_VARIABLE rc OUTPUT_VARIABLE out ERROR_VARIABLE out)
  if(NOT rc EQUAL 0)
    message(FATAL_ERROR "FAILED: cmake --install ${from}: ${out}")
  endif()
endforeach()

# The host's sources are copied away, so nothing but the SDK is near them.
file(COPY ${HOST}/ DESTINATION ${WORK}/host-src)
if(BITS EQUAL 64)
  set(other_bits 32)
  set(toolchain ${WORK}/host-src/mingw64-posix.cmake)
  set(other_toolchain ${WORK}/host-src/mingw-posix.cmake)
else()
  set(other_bits 64)
  set(toolchain ${WORK}/host-src/mingw-posix.cmake)
  set(other_toolchain ${WORK}/host-src/mingw64-posix.cmake)
endif()
# The SDK's own toolchain file holds the usual cross settings (packages
# from the target's root only) and names the SDK's package folder; the
# SDK's runner runs every host.
set(sdk_toolchain ${sdk}/toolchain/mingw-posix.cmake)
set(runner ${sdk}/tools/wine-run.sh)
set(runner_case "the SDK's toolchain without a prefix path")

# The native compilers build for 64 bits: the version file of the 32-bit
# SDK refuses them, the configuration of the 64-bit one names the platform.
if(BITS EQUAL 32)
  set(native_refusal "a 32-bit Windows SDK, not for this 64-bit project")
else()
  set(native_refusal "the project builds for Linux with 8-byte pointers. the engine is a 64-bit Windows DLL")
endif()

# name | SDK prefixes in search order (own, other, comma-separated) | configure
# arguments (blank-separated) | what configure must say ("" when it must
# succeed) | the SDK it must find when it succeeds
set(cases
  "builds and runs|own|-DCMAKE_TOOLCHAIN_FILE=${toolchain} -DCMAKE_CXX_STANDARD=14||own"
  "${runner_case}||-DCMAKE_TOOLCHAIN_FILE=${sdk_toolchain}||own"
  "native compiler|own|-DCMAKE_CXX_COMPILER=g++|${native_refusal}|"
  "a newer major version|own|-DCMAKE_TOOLCHAIN_FILE=${toolchain} -DSDK_HOST_WANTS=2.0|requested version .2\\.0.|"
  "a host of the other size|own|-DCMAKE_TOOLCHAIN_FILE=${other_toolchain}|a ${BITS}-bit Windows SDK, not for this ${other_bits}-bit project|"
)
if(BITS EQUAL 32)
  list(APPEND cases
    "win32 thread model|own|-DCMAKE_TOOLCHAIN_FILE=${toolchain} -DCMAKE_CXX_COMPILER=${SOURCE}/fake-win32-g++.sh|uses the 'win32' thread model|"
    "static link flags|own|-DCMAKE_TOOLCHAIN_FILE=${toolchain} -DCMAKE_EXE_LINKER_FLAGS=-static|CMAKE_EXE_LINKER_FLAGS holds -static:|"
    "static link option on the target|own|-DCMAKE_TOOLCHAIN_FILE=${toolchain} -DSDK_HOST_STATIC=ON|target SdkHost: its LINK_OPTIONS hold -static|"
    "static C++ runtime as a link item|own|-DCMAKE_TOOLCHAIN_FILE=${toolchain} -DSDK_HOST_LINK=-static-libstdc++|target SdkHost: its LINK_LIBRARIES hold -static-libstdc\\+\\+|"
    "static libgcc from a linked interface library|own|-DCMAKE_TOOLCHAIN_FILE=${toolchain} -DSDK_HOST_LINK=interface:-static-libgcc|target SdkHostRuntime: its INTERFACE_LINK_OPTIONS hold -static-libgcc|")
else()
  # A native compiler of the SDK's own pointer size meets the family check.
  list(APPEND cases
    "another compiler family|own|-DCMAKE_CXX_COMPILER=clang++|the C\\+\\+ compiler is Clang|")
endif()
if(DEFINED OTHER_BUILD)
  list(APPEND cases
    "own size after the other|other,own|-DCMAKE_TOOLCHAIN_FILE=${toolchain}||own"
    "other size after this one|own,other|-DCMAKE_TOOLCHAIN_FILE=${other_toolchain}||other"
    "this size finds only the other|other|-DCMAKE_TOOLCHAIN_FILE=${toolchain}|a ${other_bits}-bit Windows SDK, not for this ${BITS}-bit project|")
endif()

set(failures 0)
set(index 0)
foreach(case ${cases})
  string(REGEX MATCH "^([^|]*)\\|([^|]*)\\|([^|]*)\\|([^|]*)\\|(.*)$" _ "${case}")
  set(name "${CMAKE_MATCH_1}")
  string(REPLACE "," ";" prefix_names "${CMAKE_MATCH_2}")
  separate_arguments(args UNIX_COMMAND "${CMAKE_MATCH_3}")
  set(expect "${CMAKE_MATCH_4}")
  set(wanted "${CMAKE_MATCH_5}")
  set(prefixes)
  foreach(prefix_name ${prefix_names})
    if(prefix_name STREQUAL "own")
      list(APPEND prefixes ${sdk})
    else()
      list(APPEND prefixes ${other_sdk})
    endif()
  endforeach()
  math(EXPR index "${index} + 1")
  set(build ${WORK}/host-build-${index})
  execute_process(COMMAND ${CMAKE_COMMAND} -G Ninja -S ${WORK}/host-src -B ${build}
      "-DCMAKE_PREFIX_PATH=${prefixes}" ${args}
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
  # The SDK the search settled on.
  file(STRINGS ${build}/CMakeCache.txt found REGEX "^TesviaEngine_DIR:")
  if(wanted STREQUAL "own")
    set(wanted_dir ${sdk}/lib/cmake/TesviaEngine)
  else()
    set(wanted_dir ${other_sdk}/lib/cmake/TesviaEngine)
  endif()
  if(NOT found STREQUAL "TesviaEngine_DIR:PATH=${wanted_dir}")
    message("FAILED: ${name}: found ${found}, expected ${wanted_dir}")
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
  if(NOT name STREQUAL runner_case)
    continue()
  endif()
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
