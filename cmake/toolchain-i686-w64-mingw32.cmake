# Cross build of the 32-bit Windows DLL with Debian's mingw-w64 compiler
# (package g++-mingw-w64-i686-posix). Programs built here run through wine,
# which CTest uses as the emulator when it is installed.
#
#   cmake -S . -B build/windows --toolchain cmake/toolchain-i686-w64-mingw32.cmake
set(CMAKE_SYSTEM_NAME Windows)
set(CMAKE_SYSTEM_PROCESSOR x86)

set(VARNSTEAD_MINGW_TRIPLET i686-w64-mingw32)
set(CMAKE_C_COMPILER ${VARNSTEAD_MINGW_TRIPLET}-gcc-posix)
set(CMAKE_CXX_COMPILER ${VARNSTEAD_MINGW_TRIPLET}-g++-posix)
set(CMAKE_RC_COMPILER ${VARNSTEAD_MINGW_TRIPLET}-windres)
set(CMAKE_OBJDUMP ${VARNSTEAD_MINGW_TRIPLET}-objdump CACHE FILEPATH "")
set(CMAKE_DLLTOOL ${VARNSTEAD_MINGW_TRIPLET}-dlltool CACHE FILEPATH "")

set(CMAKE_FIND_ROOT_PATH /usr/${VARNSTEAD_MINGW_TRIPLET})
set(CMAKE_FIND_ROOT_PATH_MODE_PROGRAM NEVER)
set(CMAKE_FIND_ROOT_PATH_MODE_LIBRARY ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_INCLUDE ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_PACKAGE ONLY)

# The C and C++ run-times (and the threads library of the posix variant) are
# linked in, so the DLL and the test programs need only the system's DLLs.
set(CMAKE_EXE_LINKER_FLAGS_INIT "-static")
set(CMAKE_SHARED_LINKER_FLAGS_INIT "-static")
set(CMAKE_MODULE_LINKER_FLAGS_INIT "-static")

find_program(VARNSTEAD_WINE NAMES wine)
if(VARNSTEAD_WINE)
  set(CMAKE_CROSSCOMPILING_EMULATOR ${VARNSTEAD_WINE})
endif()
