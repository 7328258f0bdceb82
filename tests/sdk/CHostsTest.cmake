# The C host of examples/c-host, built from a folder of its own against the
# installed SDK's C header and an import library, by two compilers that
# share nothing with the engine's C++ runtime, each run under Wine:
# - MinGW gcc in C mode through CMake (find_package, Tesvia::EngineC); it
#   must not import libstdc++-6.dll;
# - clang for the MSVC ABI, linked by lld-link against TesviaEngineC.lib,
#   with the command lines of docs/host-guide.md; it must import no MinGW
#   runtime DLL at all.
#   cmake -DBUILD=<engine build> -DWORK=<scratch> -DHOST=<c-host sources> -DTOOLCHAIN=<file>
#         -DEMULATOR=<wine wrapper> -DOBJDUMP=<objdump> -DMOVIE_INCLUDE=<dir>
#         -DMOVIE_GNU_LIB=<file> -DMOVIE_MSVC_LIB=<file> -DRUN_DLLS=<dll;...>
#         -DMINGW_RUNTIME=<dll;...> -DCLANG=... -DLLD_LINK=... -DMSVC_FLAGS=<flag;...>
#         -DMSVC_START=<MsvcCStart.c> -DMSVC_LIBS=<lib;...> -DMSVC_LINK_FLAGS=<flag;...>
#         -P CHostsTest.cmake
cmake_minimum_required(VERSION 3.25)
foreach(var BUILD WORK HOST TOOLCHAIN EMULATOR OBJDUMP MOVIE_INCLUDE MOVIE_GNU_LIB MOVIE_MSVC_LIB
            RUN_DLLS MINGW_RUNTIME CLANG LLD_LINK MSVC_FLAGS MSVC_START MSVC_LIBS)
  if(NOT DEFINED ${var})
    message(FATAL_ERROR "${var} is not set")
  endif()
endforeach()

include(${CMAKE_CURRENT_LIST_DIR}/../../cmake/ImportTable.cmake)

function(step what)
  execute_process(COMMAND ${ARGN} RESULT_VARIABLE rc OUTPUT_VARIABLE out ERROR_VARIABLE out)
  if(NOT rc EQUAL 0)
    message(FATAL_ERROR "FAILED: ${what}:\n${out}")
  endif()
endfunction()

# The program's import table holds none of `forbidden`; then it runs beside
# the SDK's DLLs, the stand-in and the module, and says it passed.
function(check_and_run name exe forbidden)
  tesvia_forbid_imports(${OBJDUMP} ${exe} "${name}" "${forbidden}")
  get_filename_component(dir ${exe} DIRECTORY)
  file(GLOB sdk_dlls ${sdk}/bin/*.dll)
  file(COPY ${sdk_dlls} ${RUN_DLLS} DESTINATION ${dir})
  execute_process(COMMAND ${EMULATOR} ${exe} WORKING_DIRECTORY ${dir}
    RESULT_VARIABLE rc OUTPUT_VARIABLE out ERROR_VARIABLE err)
  string(REPLACE "\r" "" out "${out}")
  if(NOT rc EQUAL 0 OR NOT out MATCHES "c host: ok")
    message(FATAL_ERROR "FAILED: ${name} ran with exit code ${rc}:\n${out}${err}")
  endif()
  message("ok: ${name}")
endfunction()

file(REMOVE_RECURSE ${WORK})
set(sdk ${WORK}/sdk)
step("cmake --install" ${CMAKE_COMMAND} --install ${BUILD} --prefix ${sdk})
file(COPY ${HOST}/ DESTINATION ${WORK}/src)

# (a) MinGW gcc, C only, through the package configuration.
step("configure with MinGW gcc" ${CMAKE_COMMAND} -G Ninja -S ${WORK}/src -B ${WORK}/gcc
  -DCMAKE_TOOLCHAIN_FILE=${TOOLCHAIN} -DCMAKE_PREFIX_PATH=${sdk}
  -DTESVIA_TEST_MOVIE_INCLUDE=${MOVIE_INCLUDE} -DTESVIA_TEST_MOVIE_LIBRARY=${MOVIE_GNU_LIB})
step("build with MinGW gcc" ${CMAKE_COMMAND} --build ${WORK}/gcc)
check_and_run("MinGW gcc C host" ${WORK}/gcc/CHost.exe "libstdc++-6.dll")

# (b) clang for the MSVC ABI and lld-link, by hand, as cl and link would.
set(out ${WORK}/msvc)
file(MAKE_DIRECTORY ${out})
set(objs)
foreach(source ${WORK}/src/CHost.c ${WORK}/src/CHostWindowWin32.c ${MSVC_START})
  get_filename_component(base ${source} NAME_WE)
  step("clang ${base}.c" ${CLANG} ${MSVC_FLAGS} -I${sdk}/include -I${MOVIE_INCLUDE}
    -c ${source} -o ${out}/${base}.obj)
  list(APPEND objs ${out}/${base}.obj)
endforeach()
step("lld-link" ${LLD_LINK} /nologo /out:${out}/CHost.exe /entry:mainCRTStartup
  /subsystem:console ${MSVC_LINK_FLAGS} /nodefaultlib ${objs} ${sdk}/lib/TesviaEngineC.lib
  ${MOVIE_MSVC_LIB} ${MSVC_LIBS})
check_and_run("clang MSVC-ABI C host" ${out}/CHost.exe "${MINGW_RUNTIME}")
