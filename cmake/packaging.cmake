# What `make install` and the Debian package put on the machine: the two
# programs, their manual pages, the demo package, the copyright file and the
# changelog, and the package built from them by CPack's DEB generator.

set(QM_DOC_DIR ${CMAKE_INSTALL_DATAROOTDIR}/doc/quillmod-install)
# Not under doc/: minimised systems leave /usr/share/doc out of every package.
set(QM_DEMO_DIR ${CMAKE_INSTALL_DATAROOTDIR}/quillmod-install/demo)
set(QM_MANUAL_PAGES quillmod-install.1 quillmod-command.1)

# The pages carry the project's version; they are installed compressed, as
# man finds them on Debian (-n keeps the name and time out of the archive,
# so the same page always gives the same bytes).
find_program(QM_GZIP gzip REQUIRED)
set(QM_PAGES "")
set(QM_COMPRESSED_PAGES "")
foreach(page IN LISTS QM_MANUAL_PAGES)
  set(plain ${PROJECT_BINARY_DIR}/man/${page})
  set(compressed ${plain}.gz)
  configure_file(${PROJECT_SOURCE_DIR}/man/${page}.in ${plain} @ONLY)
  add_custom_command(OUTPUT ${compressed}
    COMMAND ${QM_GZIP} -9 -n -c ${plain} > ${compressed}
    DEPENDS ${plain}
    VERBATIM)
  list(APPEND QM_PAGES ${plain})
  list(APPEND QM_COMPRESSED_PAGES ${compressed})
endforeach()

# The copyright file in Debian's machine-readable form, its licence text
# taken from LICENSE (a blank line there is a " ." line here).
file(READ ${PROJECT_SOURCE_DIR}/LICENSE QM_LICENCE)
string(REGEX MATCH "Copyright \\(c\\) ([^\n]*)" QM_COPYRIGHT "${QM_LICENCE}")
set(QM_COPYRIGHT ${CMAKE_MATCH_1})
string(FIND "${QM_LICENCE}" "Permission is hereby granted" QM_TERMS_START)
string(SUBSTRING "${QM_LICENCE}" ${QM_TERMS_START} -1 QM_LICENCE_TERMS)
string(STRIP "${QM_LICENCE_TERMS}" QM_LICENCE_TERMS)
string(REPLACE "\n\n" "\n.\n" QM_LICENCE_TERMS "${QM_LICENCE_TERMS}")
string(REPLACE "\n" "\n " QM_LICENCE_TERMS " ${QM_LICENCE_TERMS}")
set(QM_COPYRIGHT_FILE ${PROJECT_BINARY_DIR}/copyright)
configure_file(${PROJECT_SOURCE_DIR}/packaging/copyright.in ${QM_COPYRIGHT_FILE} @ONLY)
# The changelog under the name a native package gives it.
set(QM_CHANGELOG ${PROJECT_BINARY_DIR}/changelog.gz)
add_custom_command(OUTPUT ${QM_CHANGELOG}
  COMMAND ${QM_GZIP} -9 -n -c ${PROJECT_SOURCE_DIR}/packaging/changelog > ${QM_CHANGELOG}
  DEPENDS ${PROJECT_SOURCE_DIR}/packaging/changelog
  VERBATIM)
add_custom_target(installed_documents ALL DEPENDS ${QM_COMPRESSED_PAGES} ${QM_CHANGELOG})

install(TARGETS quillmod-install quillmod-command RUNTIME DESTINATION ${CMAKE_INSTALL_BINDIR})
install(FILES ${QM_COMPRESSED_PAGES} DESTINATION ${CMAKE_INSTALL_MANDIR}/man1)
install(DIRECTORY ${PROJECT_SOURCE_DIR}/demo/package/ DESTINATION ${QM_DEMO_DIR})
install(FILES ${QM_COPYRIGHT_FILE} ${QM_CHANGELOG} DESTINATION ${QM_DOC_DIR})

set(QM_PACKAGE_MAINTAINER "Quillmod installer maintainers <maintainers@quillmod-install.invalid>"
  CACHE STRING "The Maintainer field of the Debian package")

set(CPACK_GENERATOR DEB)
set(CPACK_PACKAGE_NAME quillmod-install)
set(CPACK_PACKAGE_VERSION ${PROJECT_VERSION})
set(CPACK_PACKAGING_INSTALL_PREFIX /usr)
set(CPACK_STRIP_FILES ON)
set(CPACK_DEBIAN_FILE_NAME DEB-DEFAULT)
set(CPACK_DEBIAN_PACKAGE_MAINTAINER ${QM_PACKAGE_MAINTAINER})
set(CPACK_DEBIAN_PACKAGE_SECTION utils)
set(CPACK_DEBIAN_PACKAGE_PRIORITY optional)
# The dependencies are read off the programs themselves: the C library for
# the interpreter (and for a shared-library build of the installer, the
# libraries it was linked with).
set(CPACK_DEBIAN_PACKAGE_SHLIBDEPS ON)
set(CPACK_PACKAGE_DESCRIPTION_SUMMARY "full-screen installer for the Quillmod VBBS add-on")
# CPack puts the summary first and indents these lines itself (an empty
# line becomes the " ." of a new paragraph).
set(CPACK_DEBIAN_PACKAGE_DESCRIPTION
"quillmod-install shows the installation settings of the Quillmod script
package for the VBBS 6.14A bulletin-board system on an 80x25 text screen,
in the PC character set and 16 colours, lets the operator edit them in
place, checks the seven package files in the current folder and copies
them to the board's folders, one copy command per file.

It runs on any terminal the terminfo database describes, in UTF-8 and in
8-bit locales and on terminals that speak the PC character set, and always
leaves the terminal as it found it. DOS drives are mapped to host folders
with DOS_DRIVE_<letter> variables. The bundled command interpreter,
quillmod-command, makes the copies. A demo package is included.")
configure_file(${PROJECT_SOURCE_DIR}/cmake/package_time.cmake.in ${PROJECT_BINARY_DIR}/package_time.cmake @ONLY)
set(CPACK_PROJECT_CONFIG_FILE ${PROJECT_BINARY_DIR}/package_time.cmake)
include(CPack)
