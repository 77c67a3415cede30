# The installation and the Debian package of a POSIX build: cpack -G DEB.
# Included by CMakeLists.txt.

# Installation: the programs spaltier and spaltvor in bin/, their manual
# pages in share/man/man1/ (English) and share/man/de/man1/ (German, for
# man -L de spaltier), each compressed, as Debian keeps manual pages; the
# copyright file and the example tables in share/doc/spaltier/.
include(GNUInstallDirs)
install(TARGETS spaltier spaltvor RUNTIME DESTINATION ${CMAKE_INSTALL_BINDIR})
find_program(SPALTIER_GZIP gzip)
# Each page doc/<source>, installed as <folder>/<name>.1.
set(SPALTIER_PAGE_SOURCES spaltier.1 spaltier.de.1 spaltvor.1)
set(SPALTIER_PAGE_FOLDERS man1 de/man1 man1)
set(SPALTIER_PAGE_NAMES spaltier spaltier spaltvor)
foreach(SPALTIER_PAGE IN ZIP_LISTS SPALTIER_PAGE_SOURCES SPALTIER_PAGE_FOLDERS SPALTIER_PAGE_NAMES)
  set(SPALTIER_PAGE_SOURCE ${SPALTIER_PAGE_0})
  set(SPALTIER_PAGE_FOLDER ${SPALTIER_PAGE_1})
  set(SPALTIER_PAGE_NAME ${SPALTIER_PAGE_2})
  if(SPALTIER_GZIP)
    set(SPALTIER_PAGE_STAGE ${PROJECT_BINARY_DIR}/man/${SPALTIER_PAGE_FOLDER})
    add_custom_command(OUTPUT ${SPALTIER_PAGE_STAGE}/${SPALTIER_PAGE_NAME}.1.gz
      COMMAND ${CMAKE_COMMAND} -E make_directory ${SPALTIER_PAGE_STAGE}
      COMMAND ${CMAKE_COMMAND} -E copy ${PROJECT_SOURCE_DIR}/doc/${SPALTIER_PAGE_SOURCE}
        ${SPALTIER_PAGE_STAGE}/${SPALTIER_PAGE_NAME}.1
      COMMAND ${SPALTIER_GZIP} -9 -n -f ${SPALTIER_PAGE_STAGE}/${SPALTIER_PAGE_NAME}.1
      DEPENDS ${PROJECT_SOURCE_DIR}/doc/${SPALTIER_PAGE_SOURCE}
      VERBATIM)
    list(APPEND SPALTIER_PAGES_BUILT ${SPALTIER_PAGE_STAGE}/${SPALTIER_PAGE_NAME}.1.gz)
    install(FILES ${SPALTIER_PAGE_STAGE}/${SPALTIER_PAGE_NAME}.1.gz
      DESTINATION ${CMAKE_INSTALL_MANDIR}/${SPALTIER_PAGE_FOLDER})
  else()
    install(FILES doc/${SPALTIER_PAGE_SOURCE} RENAME ${SPALTIER_PAGE_NAME}.1
      DESTINATION ${CMAKE_INSTALL_MANDIR}/${SPALTIER_PAGE_FOLDER})
  endif()
endforeach()
if(SPALTIER_GZIP)
  add_custom_target(manual_page ALL DEPENDS ${SPALTIER_PAGES_BUILT})
endif()
install(FILES doc/copyright DESTINATION ${CMAKE_INSTALL_DOCDIR})
install(FILES examples/adressen.txt examples/dossier.txt examples/spaltier.snd
  DESTINATION ${CMAKE_INSTALL_DOCDIR}/examples)

# The Debian package: cpack -G DEB in the build folder. Its dependencies are
# read off the program by dpkg-shlibdeps (package dpkg-dev).
set(SPALTIER_MAINTAINER "SPALTIER-Entwickler <spaltier-entwickler@example.org>"
  CACHE STRING "The Maintainer line of the Debian package")
set(CPACK_GENERATOR DEB)
set(CPACK_PACKAGE_NAME spaltier)
set(CPACK_PACKAGE_VERSION ${PROJECT_VERSION})
set(CPACK_PACKAGE_CONTACT ${SPALTIER_MAINTAINER})
set(CPACK_DEBIAN_PACKAGE_MAINTAINER ${SPALTIER_MAINTAINER})
set(CPACK_DEBIAN_PACKAGE_SECTION utils)
set(CPACK_DEBIAN_PACKAGE_PRIORITY optional)
set(CPACK_DEBIAN_PACKAGE_SHLIBDEPS ON)
set(CPACK_DEBIAN_FILE_NAME DEB-DEFAULT)
set(CPACK_STRIP_FILES ON)
set(CPACK_DEBIAN_PACKAGE_DESCRIPTION "turns a text table into a CSV table
SPALTIER reads a text table of entries, each a marker line followed by
field lines of the form Label: value, and writes one CSV row per entry
with one column per label. It reports labels repeated within an entry,
rewrites values by a substitution list and warns about values that still
hold a semicolon. It talks to its user in German, in code page 437.
Its companion spaltvor turns exports of other programs (package lists,
copyright files, /proc/cpuinfo, KEY=value files, in UTF-8, UTF-16 or
Latin-1) into such tables, reporting what code page 437 cannot hold, and
copies the CSV table to UTF-8 for spreadsheets.")
include(CPack)
