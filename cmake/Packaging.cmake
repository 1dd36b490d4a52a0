# Desktop integration files and the Debian package (`cpack` in the build folder).
# Only the program and its data files go into the package, whatever else is
# configured (tests, tools), since nothing else has install rules.
if(NOT PROJECT_IS_TOP_LEVEL OR NOT UNIX)
  return()
endif()

include(GNUInstallDirs)

set(LUTING_APP_ID "io.github.luting_search.LutingSearch")
set(_luting_data "${PROJECT_SOURCE_DIR}/data")
install(FILES "${_luting_data}/${LUTING_APP_ID}.desktop"
        DESTINATION "${CMAKE_INSTALL_DATADIR}/applications")
install(FILES "${_luting_data}/${LUTING_APP_ID}.svg"
        DESTINATION "${CMAKE_INSTALL_DATADIR}/icons/hicolor/scalable/apps")
install(FILES "${_luting_data}/${LUTING_APP_ID}.metainfo.xml"
        DESTINATION "${CMAKE_INSTALL_DATADIR}/metainfo")

# A CA file is read from its build-time path, which other machines lack.
if(LUTING_SITE_CA_FILE)
  message(STATUS "Packaging: the program reads its CA file from ${LUTING_SITE_CA_FILE}; "
                 "a package built so works only where that file exists")
endif()

set(CPACK_GENERATOR DEB)
set(CPACK_PACKAGE_NAME luting-search)
set(CPACK_PACKAGE_VERSION "${PROJECT_VERSION}")
set(CPACK_PACKAGE_VENDOR "Lanyu Software")
set(CPACK_PACKAGE_CONTACT "Lanyu Software <packages@lanyu-soft.example>")
set(CPACK_PACKAGE_DESCRIPTION_SUMMARY "search a torrent-search website for magnet links")
set(CPACK_DEBIAN_PACKAGE_DESCRIPTION
    "A small desktop program: type a keyword, and it lists every result's title\n"
    "and magnet link from a torrent-search website, page after page. Clicking a\n"
    "row copies its magnet link to the clipboard.")
string(JOIN "" CPACK_DEBIAN_PACKAGE_DESCRIPTION ${CPACK_DEBIAN_PACKAGE_DESCRIPTION})
set(CPACK_PACKAGING_INSTALL_PREFIX /usr)
set(CPACK_DEBIAN_FILE_NAME DEB-DEFAULT)
set(CPACK_DEBIAN_PACKAGE_SECTION net)
set(CPACK_DEBIAN_PACKAGE_PRIORITY optional)
set(CPACK_DEBIAN_PACKAGE_CONTROL_STRICT_PERMISSION ON)
set(CPACK_STRIP_FILES ON)
# Libraries the binary links come from dpkg-shlibdeps; Qt loads its platform
# plugins (xcb, wayland) at run time, so those are named here.
set(CPACK_DEBIAN_PACKAGE_SHLIBDEPS ON)
set(CPACK_DEBIAN_PACKAGE_DEPENDS "qt6-qpa-plugins")
# libproxy (linked) reads GNOME's and KDE's proxy settings and runs PAC
# scripts only with these plugins; without them requests go direct unless
# the environment names a proxy.
set(CPACK_DEBIAN_PACKAGE_RECOMMENDS
    "fonts-noto-cjk | fonts-wqy-microhei | fonts-wqy-zenhei, libproxy1-plugin-gsettings, libproxy1-plugin-kconfig, libproxy1-plugin-webkit")

# The package's copyright file, in Debian's machine-readable format, made from
# LICENSE (the MIT licence, which Debian calls Expat).
set(_luting_license "${PROJECT_SOURCE_DIR}/LICENSE")
set_property(DIRECTORY APPEND PROPERTY CMAKE_CONFIGURE_DEPENDS "${_luting_license}")
file(READ "${_luting_license}" _luting_terms)
string(REGEX MATCH "Copyright \\(c\\) ([^\n]*)" _luting_holder "${_luting_terms}")
set(_luting_holder "${CMAKE_MATCH_1}")
string(FIND "${_luting_terms}" "Permission is hereby granted" _luting_at)
string(SUBSTRING "${_luting_terms}" ${_luting_at} -1 _luting_terms)
string(STRIP "${_luting_terms}" _luting_terms)
string(REPLACE "\n\n" "\n.\n" _luting_terms "${_luting_terms}")
string(REPLACE "\n" "\n " _luting_terms "${_luting_terms}")
file(WRITE "${PROJECT_BINARY_DIR}/copyright"
     "Format: https://www.debian.org/doc/packaging-manuals/copyright-format/1.0/\n"
     "Upstream-Name: ${PROJECT_NAME}\n"
     "Upstream-Contact: ${CPACK_PACKAGE_CONTACT}\n"
     "\n"
     "Files: *\n"
     "Copyright: ${_luting_holder}\n"
     "License: Expat\n"
     " ${_luting_terms}\n")
install(FILES "${PROJECT_BINARY_DIR}/copyright" DESTINATION "${CMAKE_INSTALL_DOCDIR}")

# Its changelog, as Debian wants one in every package: this version's entry
# of the metainfo's release notes.
set(_luting_metainfo "${_luting_data}/${LUTING_APP_ID}.metainfo.xml")
set_property(DIRECTORY APPEND PROPERTY CMAKE_CONFIGURE_DEPENDS "${_luting_metainfo}")
file(READ "${_luting_metainfo}" _luting_releases)
if(NOT _luting_releases MATCHES
   "<release version=\"${PROJECT_VERSION}\" date=\"([0-9-]+)\">[ \n]*<description>[ \n]*<p>([^<]*)</p>")
  message(FATAL_ERROR "${_luting_metainfo} has no release ${PROJECT_VERSION} with a note")
endif()
set(_luting_note "${CMAKE_MATCH_2}")
set(LUTING_RELEASE_DATE "${CMAKE_MATCH_1}")
execute_process(COMMAND date -u -R -d "${LUTING_RELEASE_DATE}" OUTPUT_VARIABLE _luting_date
                OUTPUT_STRIP_TRAILING_WHITESPACE COMMAND_ERROR_IS_FATAL ANY)
file(WRITE "${PROJECT_BINARY_DIR}/changelog"
     "${PROJECT_NAME} (${PROJECT_VERSION}) unstable; urgency=medium\n\n"
     "  * ${_luting_note}\n\n"
     " -- ${CPACK_PACKAGE_CONTACT}  ${_luting_date}\n")
execute_process(COMMAND gzip -9nf "${PROJECT_BINARY_DIR}/changelog" COMMAND_ERROR_IS_FATAL ANY)
install(FILES "${PROJECT_BINARY_DIR}/changelog.gz" DESTINATION "${CMAKE_INSTALL_DOCDIR}")

# The manual page, dated with this release and naming the site built in;
# gzip -n keeps the file's name and time out, as Debian wants.
set(_luting_man "${PROJECT_BINARY_DIR}/luting-search.1")
configure_file("${_luting_data}/luting-search.1.in" "${_luting_man}" @ONLY)
execute_process(COMMAND gzip -9nf "${_luting_man}" COMMAND_ERROR_IS_FATAL ANY)
install(FILES "${_luting_man}.gz" DESTINATION "${CMAKE_INSTALL_MANDIR}/man1")

# Stripped as Debian strips programs: the compilers' .comment notes go too,
# which lintian calls unneeded.
install(CODE "
  if(CMAKE_INSTALL_DO_STRIP)
    execute_process(COMMAND \"${CMAKE_OBJCOPY}\" --remove-section=.comment
      \"\$ENV{DESTDIR}\${CMAKE_INSTALL_PREFIX}/${CMAKE_INSTALL_BINDIR}/$<TARGET_FILE_NAME:luting-search>\"
      COMMAND_ERROR_IS_FATAL ANY)
  endif()")

# CPack leaves the dependencies out without a word when dpkg-shlibdeps is
# missing; stop instead.
set(_luting_check "${PROJECT_BINARY_DIR}/cpack-check-tools.cmake")
file(WRITE "${_luting_check}" [[
find_program(_shlibdeps dpkg-shlibdeps)
if(NOT _shlibdeps)
  message(FATAL_ERROR "dpkg-shlibdeps is missing (Debian package dpkg-dev); "
                      "without it the package would list no dependencies")
endif()
]])
set(CPACK_PRE_BUILD_SCRIPTS "${_luting_check}")

# `package_source`: the source tree without .git and the build folders.
set(CPACK_SOURCE_GENERATOR TGZ)
set(CPACK_SOURCE_IGNORE_FILES "^${PROJECT_SOURCE_DIR}/\\\\.git/" "^${PROJECT_SOURCE_DIR}/build"
                               "^${PROJECT_SOURCE_DIR}/\\\\.cache/")

include(CPack)
