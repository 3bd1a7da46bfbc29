# What is installed and packaged: on POSIX systems the command, its manual
# page, the copyright and the changelog, as a Debian system keeps them (cpack
# -G DEB); on Windows a zip to unpack anywhere (cpack -G ZIP) holding the
# program with its version resource and its texts for Notepad.

set(VANTRY_CONTACT "Vantry Update developers <vantry-update@example.org>")
configure_file(doc/changelog.in ${CMAKE_BINARY_DIR}/generated/doc/changelog @ONLY)
file(READ LICENSE vantry_license)
string(REGEX MATCH "Copyright \\(c\\) ([^\n]*)" vantry_copyright "${vantry_license}")
set(VANTRY_COPYRIGHT "${CMAKE_MATCH_1}")

if(WIN32)
  # The version Windows shows in the file's properties: 8.0 for 8.00a.
  string(REGEX MATCH "^([0-9]+)\\.([0-9]+)" vantry_rc_version ${VANTRY_VERSION})
  math(EXPR VANTRY_RC_MAJOR "${CMAKE_MATCH_1}")
  math(EXPR VANTRY_RC_MINOR "${CMAKE_MATCH_2}")
  enable_language(RC)
  configure_file(app/version.rc.in ${CMAKE_BINARY_DIR}/generated/app/version.rc @ONLY)
  target_sources(vantry-update PRIVATE ${CMAKE_BINARY_DIR}/generated/app/version.rc)
  install(TARGETS vantry-update RUNTIME DESTINATION .)

  # Windows has no man: the Windows manual goes in the zip as text with its
  # tables, beside a short README, the licence and the changelog, all with
  # CR LF line ends.
  find_program(GROFF groff REQUIRED)
  set(vantry_crlf ${CMAKE_SOURCE_DIR}/cmake/crlf.cmake)
  configure_file(doc/windows/vantry-update.1.in ${CMAKE_BINARY_DIR}/generated/doc/vantry-update.1
                 @ONLY)
  add_custom_command(OUTPUT ${CMAKE_BINARY_DIR}/generated/doc/vantry-update.lf
    COMMAND ${GROFF} -t -man -Tascii -rHY=0 -P-cbou ${CMAKE_BINARY_DIR}/generated/doc/vantry-update.1
            > ${CMAKE_BINARY_DIR}/generated/doc/vantry-update.lf
    DEPENDS ${CMAKE_BINARY_DIR}/generated/doc/vantry-update.1)
  configure_file(doc/windows/README.txt.in ${CMAKE_BINARY_DIR}/generated/doc/README.lf @ONLY)
  set(vantry_texts)
  foreach(pair "generated/doc/vantry-update.lf:vantry-update.txt" "generated/doc/README.lf:README.txt"
               "${CMAKE_SOURCE_DIR}/LICENSE:LICENSE.txt" "generated/doc/changelog:changelog.txt")
    string(REPLACE ":" ";" pair "${pair}")
    list(GET pair 0 from)
    list(GET pair 1 to)
    if(NOT IS_ABSOLUTE ${from})
      set(from ${CMAKE_BINARY_DIR}/${from})
    endif()
    add_custom_command(OUTPUT ${CMAKE_BINARY_DIR}/${to}
      COMMAND ${CMAKE_COMMAND} -DIN=${from} -DOUT=${CMAKE_BINARY_DIR}/${to} -P ${vantry_crlf}
      DEPENDS ${from} ${vantry_crlf})
    list(APPEND vantry_texts ${CMAKE_BINARY_DIR}/${to})
  endforeach()
  add_custom_target(vantry_docs ALL DEPENDS ${vantry_texts})
  install(FILES ${vantry_texts} DESTINATION .)
else()
  install(TARGETS vantry-update RUNTIME DESTINATION bin)
  configure_file(doc/vantry-update.1.in ${CMAKE_BINARY_DIR}/vantry-update.1 @ONLY)
  # The manual and the changelog compressed with gzip -9n (no name, no
  # time: the same bytes every build), the copyright in Debian's
  # machine-readable form made from LICENSE.
  find_program(GZIP gzip REQUIRED)
  string(REGEX REPLACE "^.*Copyright \\(c\\) [^\n]*\n\n" "" vantry_license "${vantry_license}")
  string(REGEX REPLACE "\n+$" "" vantry_license "${vantry_license}")
  string(REGEX REPLACE "\n\n" "\n.\n" vantry_license "${vantry_license}")
  string(REGEX REPLACE "\n" "\n " VANTRY_LICENSE_TEXT " ${vantry_license}")
  configure_file(doc/copyright.in ${CMAKE_BINARY_DIR}/generated/doc/copyright @ONLY)
  set(vantry_compressed)
  foreach(doc vantry-update.1 generated/doc/changelog)
    add_custom_command(OUTPUT ${CMAKE_BINARY_DIR}/${doc}.gz
      COMMAND ${GZIP} -9nkf ${CMAKE_BINARY_DIR}/${doc}
      DEPENDS ${CMAKE_BINARY_DIR}/${doc} VERBATIM)
    list(APPEND vantry_compressed ${CMAKE_BINARY_DIR}/${doc}.gz)
  endforeach()
  add_custom_target(vantry_docs ALL DEPENDS ${vantry_compressed})
  set(vantry_docdir share/doc/vantry-update)
  install(FILES ${CMAKE_BINARY_DIR}/vantry-update.1.gz DESTINATION share/man/man1)
  install(FILES ${CMAKE_BINARY_DIR}/generated/doc/copyright DESTINATION ${vantry_docdir})
  install(FILES ${CMAKE_BINARY_DIR}/generated/doc/changelog.gz DESTINATION ${vantry_docdir})
endif()

set(CPACK_PACKAGE_NAME vantry-update)
set(CPACK_PACKAGE_VERSION ${VANTRY_VERSION})
set(CPACK_STRIP_FILES ON)
set(CPACK_PACKAGE_CONTACT "${VANTRY_CONTACT}")
set(CPACK_PACKAGE_DESCRIPTION_SUMMARY "Remove the previous generation's members from Brevanta archives")
set(CPACK_PACKAGE_DESCRIPTION [=[
Vantry Update is an interactive 80x25 colour text-mode program for Brevanta
books kept in archives (*.BRC). It has an external archiver (PKZIP, Info-ZIP
zip or 7-Zip, named in VANTRY.DEF) list an archive, looks for members of the
new generation (names containing BRE) and has the archiver delete every
member of the previous generation (*.BRF), asking first when the listing
shows no new member.
Its batch mode does the same for whole shelves of zip and 7-Zip archives
from the command line, without a terminal, for scripts: a report line per
archive (tab-separated or JSON), backups, and the run undone with
--restore.]=])
set(CPACK_DEBIAN_PACKAGE_PRIORITY optional)
set(CPACK_DEBIAN_PACKAGE_SHLIBDEPS ON)
if(VANTRY_LIBZIP_SONAME)
  # Loaded when first needed, so no link tells dpkg-shlibdeps of it.
  string(REGEX REPLACE "^lib(.+)\\.so\\.([0-9]+)$" "lib\\1\\2" vantry_libzip_package ${VANTRY_LIBZIP_SONAME})
  set(CPACK_DEBIAN_PACKAGE_DEPENDS ${vantry_libzip_package})
endif()
set(CPACK_DEBIAN_PACKAGE_RECOMMENDS "zip, unzip, 7zip | p7zip-full")
set(CPACK_DEBIAN_PACKAGE_SECTION utils)
set(CPACK_DEBIAN_FILE_NAME DEB-DEFAULT)
if(WIN32)
  set(CPACK_SYSTEM_NAME win64)
  set(CPACK_GENERATOR ZIP)
else()
  set(CPACK_PACKAGING_INSTALL_PREFIX /usr)
endif()
include(CPack)
