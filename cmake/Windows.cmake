# The Windows build, included by the top level when cross-building with
# cmake/mingw-w64.cmake: the layer over Win32, the text and search libraries,
# luting-search.exe, its zip (cpack), and the tests, which ctest runs through
# Wine (CMAKE_CROSSCOMPILING_EMULATOR).
find_package(Threads REQUIRED)
enable_language(RC)  # the program's icon and manifest

# Windows 8 APIs and later; the wide-character API throughout.
add_compile_definitions(_WIN32_WINNT=0x0602 WINVER=0x0602 UNICODE _UNICODE
                        WIN32_LEAN_AND_MEAN NOMINMAX)

# GCC 12 warns wrongly about overlapping copies inside std::string::replace
# (GCC bug 105329) once mingw's headers inline it.
add_compile_options(-Wno-restrict)

add_subdirectory(src/platform)
add_subdirectory(src/text)
add_subdirectory(src/search)
add_subdirectory(src/app)

# cpack: a zip holding luting-search.exe and the licence, nothing else.
install(FILES LICENSE DESTINATION .)
set(CPACK_GENERATOR ZIP)
set(CPACK_STRIP_FILES ON)
set(CPACK_PACKAGE_FILE_NAME luting-search-${PROJECT_VERSION}-win64)
include(CPack)

if(LUTING_BUILD_TESTS)
  enable_testing()
  # GoogleTest from Debian's sources (the googletest package), built here.
  set(LUTING_GOOGLETEST_DIR /usr/src/googletest CACHE PATH "GoogleTest sources")
  set(INSTALL_GTEST OFF CACHE BOOL "" FORCE)
  set(BUILD_GMOCK OFF CACHE BOOL "" FORCE)
  add_subdirectory(${LUTING_GOOGLETEST_DIR} googletest EXCLUDE_FROM_ALL SYSTEM)
  add_subdirectory(tests/windows)
endif()
