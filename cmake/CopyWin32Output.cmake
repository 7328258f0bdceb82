# cmake -DSOURCE=<file of the 32-bit build> -DFOLDER=<folder> -P CopyWin32Output.cmake
if(NOT EXISTS "${SOURCE}")
  message(FATAL_ERROR "${SOURCE} is missing: the 64-bit build takes it from the 32-bit build, "
    "so build that first (cmake --preset windows && cmake --build --preset windows), "
    "or name another 32-bit build folder with -DTESVIA_WIN32_BUILD=...")
endif()
file(MAKE_DIRECTORY "${FOLDER}")
get_filename_component(name "${SOURCE}" NAME)
file(COPY_FILE "${SOURCE}" "${FOLDER}/${name}" ONLY_IF_DIFFERENT)
