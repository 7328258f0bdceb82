# Shared build rules.

if(TESVIA_WINDOWS)
  # The shared C++ runtime: an exception thrown in one module and caught in
  # another needs one libgcc in the process (DWARF-2 unwinding on i686).
  set(TESVIA_RUNTIME_DLLS
    /usr/lib/gcc/i686-w64-mingw32/12-posix/libgcc_s_dw2-1.dll
    /usr/lib/gcc/i686-w64-mingw32/12-posix/libstdc++-6.dll
    /usr/i686-w64-mingw32/lib/libwinpthread-1.dll)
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

# A COM server loaded into foreign processes: fully static runtime, no
# exception leaves it, nothing of ours in its imports but system DLLs.
function(tesvia_static_com_server target)
  target_link_options(${target} PRIVATE -static -static-libgcc -static-libstdc++)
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
