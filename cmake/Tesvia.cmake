# Shared build rules.

if(TESVIA_WINDOWS)
  # The shared C++ runtime: an exception thrown in one module and caught in
  # another needs one libgcc in the process (DWARF-2 unwinding on i686, SEH
  # on x86_64). The DLLs' names differ between the two (libgcc_s_dw2-1.dll,
  # libgcc_s_seh-1.dll), so each is read from the import library the
  # compiler links against; the compiler echoes a bare name back when it has
  # no such file.
  if(NOT CMAKE_DLLTOOL)
    message(FATAL_ERROR "The toolchain names no CMAKE_DLLTOOL (it reads the runtime DLLs' names)")
  endif()
  set(TESVIA_RUNTIME_DLLS)
  foreach(implib libgcc_s.a libstdc++.dll.a libwinpthread.dll.a)
    execute_process(COMMAND ${CMAKE_CXX_COMPILER} -print-file-name=${implib}
      OUTPUT_VARIABLE found OUTPUT_STRIP_TRAILING_WHITESPACE RESULT_VARIABLE rc)
    if(NOT rc EQUAL 0 OR NOT IS_ABSOLUTE "${found}" OR NOT EXISTS "${found}")
      message(FATAL_ERROR "${CMAKE_CXX_COMPILER} does not know the import library ${implib}")
    endif()
    execute_process(COMMAND ${CMAKE_DLLTOOL} --identify ${found}
      OUTPUT_VARIABLE dll OUTPUT_STRIP_TRAILING_WHITESPACE RESULT_VARIABLE rc)
    if(NOT rc EQUAL 0 OR NOT dll MATCHES "^[A-Za-z0-9_+.-]+\\.dll$")
      message(FATAL_ERROR "${CMAKE_DLLTOOL} names no single DLL for ${found}: ${dll}")
    endif()
    execute_process(COMMAND ${CMAKE_CXX_COMPILER} -print-file-name=${dll}
      OUTPUT_VARIABLE found OUTPUT_STRIP_TRAILING_WHITESPACE RESULT_VARIABLE rc)
    if(NOT rc EQUAL 0 OR NOT IS_ABSOLUTE "${found}" OR NOT EXISTS "${found}")
      message(FATAL_ERROR "${CMAKE_CXX_COMPILER} does not know the runtime DLL ${dll}")
    endif()
    # The folder without its "..", the file under the name the programs import.
    get_filename_component(folder "${found}" DIRECTORY)
    file(REAL_PATH "${folder}" folder)
    list(APPEND TESVIA_RUNTIME_DLLS ${folder}/${dll})
  endforeach()
  file(MAKE_DIRECTORY ${TESVIA_BIN})
  file(COPY ${TESVIA_RUNTIME_DLLS} DESTINATION ${TESVIA_BIN})
  add_compile_definitions(WIN32_LEAN_AND_MEAN NOMINMAX _WIN32_WINNT=0x0601 WINVER=0x0601)
  add_compile_options(-Wall -Wextra -Wno-unused-parameter -Wno-cast-function-type)
else()
  add_compile_options(-Wall -Wextra -Wno-unused-parameter)
endif()

# Copies the shared runtime DLLs into DIR (a folder a test prepares for a
# program that runs away from bin/).
function(tesvia_runtime_dlls_into dir)
  if(TESVIA_WINDOWS)
    file(MAKE_DIRECTORY ${dir})
    file(COPY ${TESVIA_RUNTIME_DLLS} DESTINATION ${dir})
  endif()
endfunction()

# Type libraries of the COM servers. widl finds the system's IDL files (for
# "import") and stdole2.tlb (for "importlib") in Wine's development files;
# another layout names its folders here.
if(TESVIA_WINDOWS)
  # One tree builds for one pointer size: the type library's layout (--win32
  # or --win64) and the stdole2.tlb it imports follow the compiler's.
  if(CMAKE_SIZEOF_VOID_P EQUAL 8)
    set(TESVIA_WIDL_TARGET --win64)
    set(default_tlb_dir /usr/lib/x86_64-linux-gnu/wine/x86_64-windows)
    set(tlb_package wine64)
  else()
    set(TESVIA_WIDL_TARGET --win32)
    set(default_tlb_dir /usr/lib/i386-linux-gnu/wine/i386-windows)
    set(tlb_package wine32)
  endif()
  find_program(TESVIA_WIDL NAMES ${TESVIA_WIDL_PROGRAM} widl REQUIRED)
  set(TESVIA_WIDL_IDL_DIR /usr/include/wine/wine/windows CACHE PATH
    "Folder of the system IDL files widl imports (oaidl.idl, ocidl.idl)")
  set(TESVIA_WIDL_TLB_DIR ${default_tlb_dir} CACHE PATH
    "Folder of the stdole2.tlb of this build's pointer size, which widl reads for importlib")
  if(NOT EXISTS ${TESVIA_WIDL_IDL_DIR}/oaidl.idl OR NOT EXISTS ${TESVIA_WIDL_IDL_DIR}/ocidl.idl)
    message(FATAL_ERROR "No oaidl.idl/ocidl.idl in TESVIA_WIDL_IDL_DIR=${TESVIA_WIDL_IDL_DIR} "
      "(Debian: libwine-dev)")
  endif()
  if(NOT EXISTS ${TESVIA_WIDL_TLB_DIR}/stdole2.tlb)
    message(FATAL_ERROR "No stdole2.tlb in TESVIA_WIDL_TLB_DIR=${TESVIA_WIDL_TLB_DIR} "
      "(Debian: ${tlb_package})")
  endif()
endif()

# tesvia_com_typelib(<name> <file.idl>)
# Compiles the IDL into <name>.tlb (for the server's .rc, whose TYPELIB
# resource names it without a folder), the interface header <name>_h.h and
# the identifiers <name>_i.c, all in the folder's generated/. Defines the
# static library <name>Guids (the identifiers, with the header's folder as
# its include path) for the server and for the programs that test it as a
# client, and sets <name>_TLB to the type library's path for OBJECT_DEPENDS.
function(tesvia_com_typelib name idl)
  set(gen ${CMAKE_CURRENT_BINARY_DIR}/generated)
  cmake_path(ABSOLUTE_PATH idl BASE_DIRECTORY ${CMAKE_CURRENT_SOURCE_DIR})
  set(outputs ${gen}/${name}.tlb ${gen}/${name}_h.h ${gen}/${name}_i.c)
  add_custom_command(
    OUTPUT ${outputs}
    COMMAND ${CMAKE_COMMAND} -E make_directory ${gen}
    COMMAND ${TESVIA_WIDL} ${TESVIA_WIDL_TARGET} -I${TESVIA_WIDL_IDL_DIR} -L${TESVIA_WIDL_TLB_DIR}
            -t -T ${gen}/${name}.tlb
            -h -H ${gen}/${name}_h.h
            -u -U ${gen}/${name}_i.c
            ${idl}
    DEPENDS ${idl}
    COMMENT "Type library and interface header of ${name}"
    VERBATIM)
  add_custom_target(${name}Idl DEPENDS ${outputs})
  add_library(${name}Guids STATIC ${gen}/${name}_i.c)
  add_dependencies(${name}Guids ${name}Idl)
  target_include_directories(${name}Guids PUBLIC ${gen})
  set(${name}_TLB ${gen}/${name}.tlb PARENT_SCOPE)
endfunction()

# A COM server loaded into foreign processes: fully static runtime, no
# exception leaves it, nothing of ours in its imports but system DLLs.
function(tesvia_static_com_server target)
  target_link_options(${target} PRIVATE -static -static-libgcc -static-libstdc++)
endfunction()

# tesvia_fuzz_twins(<target> <function>)
# Defines a library through <function>(""), which makes <target>. In a
# fuzzing build (TESVIA_FUZZ, native) it calls <function>(Fuzz) as well, which
# makes <target>Fuzz from the same sources with the same properties (and
# links the twins of the libraries it links, by the same suffix); the twin
# alone gets libFuzzer's coverage instrumentation, so the fuzzer sees the
# branches inside it. Only fuzz targets link twins: the unit tests and the
# benchmarks of the same build run the plain library.
if(TESVIA_FUZZ AND NOT TESVIA_WINDOWS)
  set(TESVIA_FUZZING ON)
else()
  set(TESVIA_FUZZING OFF)
endif()
function(tesvia_fuzz_twins target define)
  cmake_language(CALL ${define} "")
  if(TESVIA_FUZZING)
    cmake_language(CALL ${define} Fuzz)
    target_compile_options(${target}Fuzz PRIVATE -fsanitize=fuzzer-no-link)
  endif()
endfunction()

# gtest programs: discovered at test time so the Windows ones run through the
# Wine wrapper; the first start of a fresh prefix is slow.
include(GoogleTest)
function(tesvia_add_gtest target)
  cmake_parse_arguments(A "" "" "SOURCES;LIBS;LABELS;PROPERTIES" ${ARGN})
  add_executable(${target} ${A_SOURCES})
  target_link_libraries(${target} PRIVATE GTest::gtest_main ${A_LIBS})
  set(props LABELS "${A_LABELS}")
  if(A_PROPERTIES)
    list(APPEND props ${A_PROPERTIES})
  endif()
  gtest_discover_tests(${target}
    DISCOVERY_MODE PRE_TEST
    DISCOVERY_TIMEOUT 120
    WORKING_DIRECTORY ${TESVIA_BIN}
    PROPERTIES ${props})
endfunction()

# tesvia_add_folders(<folder>...)
# Adds the listed folders below the current one, in the order given. A listed
# folder that is gone fails the configuration; so does a folder with a
# CMakeLists.txt that no listed folder covers, which would otherwise build
# and test nothing without a word.
function(tesvia_add_folders)
  file(GLOB_RECURSE lists RELATIVE ${CMAKE_CURRENT_SOURCE_DIR}
    ${CMAKE_CURRENT_SOURCE_DIR}/*/CMakeLists.txt)
  foreach(list_file ${lists})
    get_filename_component(dir ${list_file} DIRECTORY)
    set(covered OFF)
    foreach(folder ${ARGN})
      cmake_path(IS_PREFIX folder "${dir}" NORMALIZE inside)
      if(inside)
        set(covered ON)
      endif()
    endforeach()
    if(NOT covered)
      message(FATAL_ERROR "${CMAKE_CURRENT_SOURCE_DIR}/${dir} has a CMakeLists.txt "
        "but is not listed in ${CMAKE_CURRENT_LIST_FILE}")
    endif()
  endforeach()
  foreach(folder ${ARGN})
    add_subdirectory(${folder})
  endforeach()
endfunction()

# The 64-bit build's tests meet programs and libraries that exist only as
# 32-bit binaries (the web object's call helper, the fixture suite library).
# They come from the 32-bit build folder, which must be built first
# (tools/test.sh builds windows before windows64).
if(TESVIA_WIN64)
  set(TESVIA_WIN32_BUILD ${CMAKE_SOURCE_DIR}/build/windows CACHE PATH
    "The 32-bit build folder whose 32-bit programs and fixtures the 64-bit tests use")
endif()

# tesvia_win32_output(<target> <path below the 32-bit bin/> <folder>)
# Defines <target>, built every time, that copies the file into <folder> when
# it changed and fails with a clear message when the 32-bit build lacks it.
function(tesvia_win32_output target file folder)
  add_custom_target(${target} ALL
    COMMAND ${CMAKE_COMMAND} -DSOURCE=${TESVIA_WIN32_BUILD}/bin/${file} -DFOLDER=${folder}
      -P ${CMAKE_SOURCE_DIR}/cmake/CopyWin32Output.cmake
    COMMENT "32-bit ${file} from ${TESVIA_WIN32_BUILD}"
    VERBATIM)
endfunction()

# The 32-bit build's COM, registry, shell, web-object, launcher and package
# tests run a second time in a 64-bit prefix of the build
# (<build>/wineprefix64), where a 32-bit program meets WOW64 as on 64-bit
# Windows: the registry's 32-bit view, "Program Files (x86)", syswow64. The
# test wow64_prefix_start makes the prefix and starts its wineserver before
# any of them (a ctest fixture, so it also runs for a single test), and
# wow64_prefix_stop ends the server after the last.
if(TESVIA_WINDOWS AND NOT TESVIA_WIN64)
  set(TESVIA_WOW64_PREFIX ${CMAKE_BINARY_DIR}/wineprefix64)
endif()

# tesvia_wow64_gtests(<target> [PROPERTIES <name> <value>...])
# Discovers <target>'s tests once more as "wow64.<test>", run in the 64-bit
# prefix. Each property value must be a single item.
function(tesvia_wow64_gtests target)
  if(NOT TESVIA_WOW64_PREFIX)
    return()
  endif()
  cmake_parse_arguments(A "" "" "PROPERTIES" ${ARGN})
  gtest_discover_tests(${target}
    DISCOVERY_MODE PRE_TEST
    DISCOVERY_TIMEOUT 120
    WORKING_DIRECTORY ${TESVIA_BIN}
    TEST_PREFIX "wow64."
    PROPERTIES
      ENVIRONMENT_MODIFICATION "TESVIA_WINEPREFIX=set:${TESVIA_WOW64_PREFIX}"
      FIXTURES_REQUIRED wow64-prefix
      ${A_PROPERTIES})
endfunction()
