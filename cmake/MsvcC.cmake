# C programs of the MSVC ABI, built beside the MinGW build: clang in MSVC
# mode (for the build's own pointer size) with Wine's Windows and C runtime
# headers, linked by lld-link against
# the system's msvcrt.dll. Such a program shares no runtime with MinGW (it
# imports none of its DLLs) and stands for a host built by Microsoft's
# compiler. No C++ standard library of that ABI exists here: C only.
#
# tesvia_msvc_import_library(<target> <file.def>)
#   Makes <target>.lib, an import library for MSVC-style linkers, from the
#   .def file (its LIBRARY line names the DLL) with llvm-dlltool. The custom
#   target <target> builds it; its property TESVIA_IMPORT_LIBRARY holds the
#   path.
# tesvia_add_msvc_c_program(<name> SOURCES <file.c>... [INCLUDES <dir>...]
#                           [IMPORTS <import-library target>...]
#                           [SYSTEM_LIBS <name>...] [DEPENDS <target>...])
#   Builds bin/<name>.exe from the C sources (C99, warnings on), with the
#   start-up of msvc-c/MsvcCStart.c and the import libraries named, plus
#   msvcrt and the compiler's helpers from ntdll; SYSTEM_LIBS names
#   system DLLs by MinGW's import libraries (kernel32, user32, ...).
#   Sources track the headers they include.
if(NOT TESVIA_WINDOWS)
  return()
endif()

find_program(TESVIA_MSVC_CLANG NAMES clang clang-14 REQUIRED)
find_program(TESVIA_LLD_LINK NAMES lld-link lld-link-14 REQUIRED)
find_program(TESVIA_LLVM_DLLTOOL NAMES llvm-dlltool llvm-dlltool-14 REQUIRED)
execute_process(COMMAND ${TESVIA_MSVC_CLANG} -print-resource-dir
  OUTPUT_VARIABLE _tesvia_clang_resources OUTPUT_STRIP_TRAILING_WHITESPACE)
set(TESVIA_MSVC_WINE_INCLUDE /usr/include/wine/wine CACHE PATH
  "Folder with Wine's msvcrt/ and windows/ headers (Debian: libwine-dev)")
if(NOT EXISTS ${TESVIA_MSVC_WINE_INCLUDE}/msvcrt/stdio.h
   OR NOT EXISTS ${TESVIA_MSVC_WINE_INCLUDE}/windows/windows.h)
  message(FATAL_ERROR "No msvcrt/stdio.h and windows/windows.h in TESVIA_MSVC_WINE_INCLUDE="
    "${TESVIA_MSVC_WINE_INCLUDE} (Debian: libwine-dev)")
endif()
# MinGW's import libraries of the system DLLs; lld-link reads them.
set(TESVIA_MSVC_SYSTEM_LIBDIR ${CMAKE_FIND_ROOT_PATH}/lib)

# The build's own pointer size: 32-bit x86 or x64.
if(CMAKE_SIZEOF_VOID_P EQUAL 8)
  set(_tesvia_msvc_target x86_64-pc-windows-msvc)
  set(TESVIA_MSVC_MACHINE i386:x86-64)
  set(_tesvia_msvc_helpers ntdll-x64.def)
  set(_tesvia_msvc_link_flags)
else()
  set(_tesvia_msvc_target i686-pc-windows-msvc)
  set(TESVIA_MSVC_MACHINE i386)
  set(_tesvia_msvc_helpers ntdll-x86.def)
  # No handler tables: nothing here is built with them.
  set(_tesvia_msvc_link_flags /safeseh:no)
endif()

# _MSVCR_VER=0: the headers declare msvcrt.dll's functions, not the
# universal C runtime's (ucrtbase.dll) that they would pick by default.
set(TESVIA_MSVC_C_FLAGS
  --target=${_tesvia_msvc_target} -fms-extensions -nostdinc -std=c99
  -isystem ${_tesvia_clang_resources}/include
  -isystem ${TESVIA_MSVC_WINE_INCLUDE}/msvcrt
  -isystem ${TESVIA_MSVC_WINE_INCLUDE}/windows
  -D_MSVCR_VER=0 -DWIN32_LEAN_AND_MEAN
  -O1 -g0 -Wall -Wextra -Werror -Wno-pragma-pack)

set(TESVIA_MSVC_OUT ${CMAKE_BINARY_DIR}/msvc)

function(tesvia_msvc_import_library target def)
  cmake_path(ABSOLUTE_PATH def BASE_DIRECTORY ${CMAKE_CURRENT_SOURCE_DIR})
  set(lib ${TESVIA_MSVC_OUT}/lib/${target}.lib)
  add_custom_command(OUTPUT ${lib}
    COMMAND ${CMAKE_COMMAND} -E make_directory ${TESVIA_MSVC_OUT}/lib
    COMMAND ${TESVIA_LLVM_DLLTOOL} -m ${TESVIA_MSVC_MACHINE} -d ${def} -l ${lib}
    DEPENDS ${def}
    COMMENT "MSVC-style import library ${target}.lib"
    VERBATIM)
  add_custom_target(${target} DEPENDS ${lib})
  set_target_properties(${target} PROPERTIES TESVIA_IMPORT_LIBRARY ${lib})
endfunction()

tesvia_msvc_import_library(TesviaMsvcrt ${CMAKE_CURRENT_LIST_DIR}/msvc-c/msvcrt.def)
tesvia_msvc_import_library(TesviaMsvcHelpers ${CMAKE_CURRENT_LIST_DIR}/msvc-c/${_tesvia_msvc_helpers})

function(_tesvia_msvc_compile source obj includes out_var)
  set(flags ${TESVIA_MSVC_C_FLAGS})
  foreach(dir ${includes})
    list(APPEND flags -I${dir})
  endforeach()
  add_custom_command(OUTPUT ${obj}
    COMMAND ${TESVIA_MSVC_CLANG} ${flags} -MD -MF ${obj}.d -c ${source} -o ${obj}
    DEPENDS ${source}
    DEPFILE ${obj}.d
    COMMENT "MSVC-ABI C object ${obj}"
    VERBATIM)
  set(${out_var} ${obj} PARENT_SCOPE)
endfunction()

function(tesvia_add_msvc_c_program name)
  cmake_parse_arguments(A "" "" "SOURCES;INCLUDES;IMPORTS;SYSTEM_LIBS;DEPENDS" ${ARGN})
  set(objdir ${TESVIA_MSVC_OUT}/${name})
  file(MAKE_DIRECTORY ${objdir})
  set(objs)
  _tesvia_msvc_compile(${PROJECT_SOURCE_DIR}/cmake/msvc-c/MsvcCStart.c ${objdir}/MsvcCStart.obj "" obj)
  list(APPEND objs ${obj})
  foreach(source ${A_SOURCES})
    cmake_path(ABSOLUTE_PATH source BASE_DIRECTORY ${CMAKE_CURRENT_SOURCE_DIR})
    get_filename_component(base ${source} NAME_WE)
    _tesvia_msvc_compile(${source} ${objdir}/${base}.obj "${A_INCLUDES}" obj)
    list(APPEND objs ${obj})
  endforeach()
  set(libs)
  set(lib_targets)
  foreach(import TesviaMsvcrt TesviaMsvcHelpers ${A_IMPORTS})
    get_target_property(lib ${import} TESVIA_IMPORT_LIBRARY)
    list(APPEND libs ${lib})
    list(APPEND lib_targets ${import})
  endforeach()
  foreach(system ${A_SYSTEM_LIBS})
    list(APPEND libs ${TESVIA_MSVC_SYSTEM_LIBDIR}/lib${system}.a)
  endforeach()
  set(exe ${TESVIA_BIN}/${name}.exe)
  # /nodefaultlib: the objects name the static C runtime (libcmt) that an
  # MSVC installation has and this machine has not.
  add_custom_command(OUTPUT ${exe}
    COMMAND ${TESVIA_LLD_LINK} /nologo /out:${exe} /entry:mainCRTStartup /subsystem:console
            ${_tesvia_msvc_link_flags} /nodefaultlib ${objs} ${libs}
    DEPENDS ${objs} ${libs} ${lib_targets}
    COMMENT "MSVC-ABI C program ${name}.exe"
    VERBATIM)
  add_custom_target(${name} ALL DEPENDS ${exe})
  if(A_DEPENDS)
    add_dependencies(${name} ${A_DEPENDS})
  endif()
  set_target_properties(${name} PROPERTIES TESVIA_PROGRAM ${exe})
endfunction()
