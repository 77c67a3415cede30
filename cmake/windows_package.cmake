# The Windows package: cpack -G ZIP in the Windows build folder makes
# spaltier-<version>-win64.zip, which unpacks into one folder of that name:
#   spaltier.exe
#   spaltvor.exe    the companion that turns exports into text tables
#   ANLEITUNG.TXT   the German manual for Windows, set as text from
#                   doc/spaltier.de.1 at build time
#   COPYING.TXT     the full text of the GNU GPL version 3
#   beispiele\      the example tables and spaltier.snd, bytes unchanged
# The two texts have CR LF line ends, for Notepad. Included by CMakeLists.txt.

# A binary distribution carries the licence's whole text. The source tree keeps
# only its short LICENSE; the text comes from the build machine, where every
# Debian system has it.
set(SPALTIER_GPL_TEXT /usr/share/common-licenses/GPL-3
  CACHE FILEPATH "The full text of the GNU GPL version 3, for the Windows package")
if(NOT EXISTS "${SPALTIER_GPL_TEXT}")
  message(FATAL_ERROR
    "The Windows package carries the full text of the GNU GPL version 3, and its copy "
    "${SPALTIER_GPL_TEXT} is missing. On Debian it comes with the package base-files; "
    "elsewhere name a copy of the text with -DSPALTIER_GPL_TEXT=<file>.")
endif()
find_program(SPALTIER_GROFF groff)
if(NOT SPALTIER_GROFF)
  message(FATAL_ERROR
    "The Windows package's manual ANLEITUNG.TXT is set from doc/spaltier.de.1 by groff, "
    "which is missing (apt-get install groff-base).")
endif()

set(SPALTIER_WINDOWS_TEXT ${PROJECT_SOURCE_DIR}/cmake/windows_text.cmake)
add_custom_command(OUTPUT ${PROJECT_BINARY_DIR}/ANLEITUNG.TXT
  COMMAND ${CMAKE_COMMAND} -DIN=${PROJECT_SOURCE_DIR}/doc/spaltier.de.1
    -DOUT=${PROJECT_BINARY_DIR}/ANLEITUNG.TXT -DGROFF=${SPALTIER_GROFF} -DWINDOWS=ON
    -P ${SPALTIER_WINDOWS_TEXT}
  DEPENDS ${PROJECT_SOURCE_DIR}/doc/spaltier.de.1 ${SPALTIER_WINDOWS_TEXT}
  VERBATIM)
add_custom_command(OUTPUT ${PROJECT_BINARY_DIR}/COPYING.TXT
  COMMAND ${CMAKE_COMMAND} -DIN=${SPALTIER_GPL_TEXT} -DOUT=${PROJECT_BINARY_DIR}/COPYING.TXT
    -P ${SPALTIER_WINDOWS_TEXT}
  DEPENDS ${SPALTIER_GPL_TEXT} ${SPALTIER_WINDOWS_TEXT}
  VERBATIM)
add_custom_target(package_texts ALL
  DEPENDS ${PROJECT_BINARY_DIR}/ANLEITUNG.TXT ${PROJECT_BINARY_DIR}/COPYING.TXT)

install(TARGETS spaltier spaltvor RUNTIME DESTINATION .)
install(FILES ${PROJECT_BINARY_DIR}/ANLEITUNG.TXT ${PROJECT_BINARY_DIR}/COPYING.TXT DESTINATION .)
install(FILES examples/adressen.txt examples/dossier.txt examples/spaltier.snd
  DESTINATION beispiele)

set(CPACK_GENERATOR ZIP)
set(CPACK_PACKAGE_NAME spaltier)
set(CPACK_PACKAGE_VERSION ${PROJECT_VERSION})
set(CPACK_PACKAGE_FILE_NAME spaltier-${PROJECT_VERSION}-win64)
set(CPACK_INCLUDE_TOPLEVEL_DIRECTORY ON)
include(CPack)
