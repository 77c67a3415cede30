# Writes a text of the Windows package with CR LF line ends, run as
#   cmake -DIN=<file> -DOUT=<file> [-DGROFF=<groff> [-DWINDOWS=ON]] -P cmake/windows_text.cmake
# With GROFF the input is a manual page in UTF-8, set as plain UTF-8 text (no
# hyphenation, no bold or underline by overstriking) behind a byte-order mark,
# so that Notepad shows its umlauts; WINDOWS sets it as the manual for
# Windows (the page's register "windows" is 1). Without GROFF the file is
# taken as it is.
if(GROFF)
  set(variant "")
  if(WINDOWS)
    set(variant -rwindows=1)
  endif()
  execute_process(COMMAND ${GROFF} -k -man -Tutf8 -P-cbou -rHY=0 ${variant} -ww ${IN}
    OUTPUT_VARIABLE text ERROR_VARIABLE warnings RESULT_VARIABLE status)
  if(NOT status EQUAL 0 OR NOT warnings STREQUAL "")
    message(FATAL_ERROR "groff could not set ${IN} as text (status ${status}):\n${warnings}")
  endif()
  string(ASCII 239 187 191 text_start)
else()
  file(READ ${IN} text)
  set(text_start "")
endif()
string(REPLACE "\r\n" "\n" text "${text}")
string(REPLACE "\n" "\r\n" text "${text}")
file(WRITE ${OUT} "${text_start}${text}")
