# Cross build of spaltier.exe for 64-bit Windows with MinGW-w64 on Linux:
#   cmake -S . -B build/windows -DCMAKE_TOOLCHAIN_FILE=cmake/mingw-w64-x86_64.cmake
# The compilers of the posix thread model: the keyboard's std::mutex and
# std::condition_variable need it.
set(CMAKE_SYSTEM_NAME Windows)
set(CMAKE_SYSTEM_PROCESSOR x86_64)

set(SPALTIER_MINGW_PREFIX x86_64-w64-mingw32)
set(CMAKE_C_COMPILER ${SPALTIER_MINGW_PREFIX}-gcc-posix)
set(CMAKE_CXX_COMPILER ${SPALTIER_MINGW_PREFIX}-g++-posix)
set(CMAKE_RC_COMPILER ${SPALTIER_MINGW_PREFIX}-windres)

set(CMAKE_FIND_ROOT_PATH /usr/${SPALTIER_MINGW_PREFIX})
set(CMAKE_FIND_ROOT_PATH_MODE_PROGRAM NEVER)
set(CMAKE_FIND_ROOT_PATH_MODE_LIBRARY ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_INCLUDE ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_PACKAGE ONLY)
