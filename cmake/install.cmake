# What `make install` and the Debian package put on the machine: the two
# programs, their manual pages and the demo package, and for `make install`
# also the copyright file and the changelog (debian/, which the package
# build installs itself).

set(QM_DOC_DIR ${CMAKE_INSTALL_DATAROOTDIR}/doc/quillmod-install)
# Not under doc/: minimised systems leave /usr/share/doc out of every package.
set(QM_DEMO_DIR ${CMAKE_INSTALL_DATAROOTDIR}/quillmod-install/demo)
set(QM_MANUAL_PAGES quillmod-install.1 quillmod-command.1)
option(QM_INSTALL_DOCUMENTS "Install the copyright file and the changelog" ON)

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
set(QM_INSTALLED_DOCUMENTS ${QM_COMPRESSED_PAGES})

# The changelog under the name a native Debian package gives it.
if(QM_INSTALL_DOCUMENTS)
  set(QM_CHANGELOG ${PROJECT_BINARY_DIR}/changelog.gz)
  add_custom_command(OUTPUT ${QM_CHANGELOG}
    COMMAND ${QM_GZIP} -9 -n -c ${PROJECT_SOURCE_DIR}/debian/changelog > ${QM_CHANGELOG}
    DEPENDS ${PROJECT_SOURCE_DIR}/debian/changelog
    VERBATIM)
  list(APPEND QM_INSTALLED_DOCUMENTS ${QM_CHANGELOG})
endif()
add_custom_target(installed_documents ALL DEPENDS ${QM_INSTALLED_DOCUMENTS})

# The modes are set here, not taken from the umask of whoever installs:
# folders 0755, data 0644, programs 0755.
set(CMAKE_INSTALL_DEFAULT_DIRECTORY_PERMISSIONS
  OWNER_READ OWNER_WRITE OWNER_EXECUTE GROUP_READ GROUP_EXECUTE WORLD_READ WORLD_EXECUTE)
install(TARGETS quillmod-install quillmod-command RUNTIME DESTINATION ${CMAKE_INSTALL_BINDIR})
install(FILES ${QM_COMPRESSED_PAGES} DESTINATION ${CMAKE_INSTALL_MANDIR}/man1)
install(DIRECTORY ${PROJECT_SOURCE_DIR}/demo/package/ DESTINATION ${QM_DEMO_DIR}
  FILE_PERMISSIONS OWNER_READ OWNER_WRITE GROUP_READ WORLD_READ
  DIRECTORY_PERMISSIONS ${CMAKE_INSTALL_DEFAULT_DIRECTORY_PERMISSIONS})
if(QM_INSTALL_DOCUMENTS)
  install(FILES ${PROJECT_SOURCE_DIR}/debian/copyright ${QM_CHANGELOG} DESTINATION ${QM_DOC_DIR})
endif()
