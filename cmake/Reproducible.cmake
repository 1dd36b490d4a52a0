# Builds that depend on the source alone: the same commit gives the same
# program, .deb and Windows zip byte for byte, in whatever folder and at
# whatever time it is built (tools/check-reproducible.sh shows it).
#
# - The source and build folders are written as "." into debug information
#   and __FILE__ (the build folder last: it may lie inside the source).
# - The PE file's header carries no link time.
# - cpack dates every archive member with SOURCE_DATE_EPOCH, the
#   environment's or else the commit's time (cmake/CPackEpoch.cmake), and
#   gives the folders it makes fixed modes, whatever the umask.
# - The window icon's resource data holds no file times
#   (src/platform/linux/CMakeLists.txt).
add_compile_options("-ffile-prefix-map=${PROJECT_SOURCE_DIR}=."
                    "-ffile-prefix-map=${PROJECT_BINARY_DIR}=.")
if(WIN32)
  add_link_options(-Wl,--no-insert-timestamp)
endif()

set(CPACK_PROJECT_CONFIG_FILE "${CMAKE_CURRENT_LIST_DIR}/CPackEpoch.cmake")
set(CPACK_LUTING_SOURCE_DIR "${PROJECT_SOURCE_DIR}")
set(CPACK_INSTALL_DEFAULT_DIRECTORY_PERMISSIONS
    OWNER_READ OWNER_WRITE OWNER_EXECUTE GROUP_READ GROUP_EXECUTE WORLD_READ WORLD_EXECUTE)
