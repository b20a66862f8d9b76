# Cross build for 64-bit Windows with mingw-w64, posix thread model (std::thread works), run
# under Wine.
set(CMAKE_SYSTEM_NAME Windows)
set(CMAKE_SYSTEM_PROCESSOR x86_64)

set(CMAKE_C_COMPILER x86_64-w64-mingw32-gcc-posix)
set(CMAKE_CXX_COMPILER x86_64-w64-mingw32-g++-posix)
set(CMAKE_RC_COMPILER x86_64-w64-mingw32-windres)

set(CMAKE_FIND_ROOT_PATH /usr/x86_64-w64-mingw32)
set(CMAKE_FIND_ROOT_PATH_MODE_PROGRAM NEVER)
set(CMAKE_FIND_ROOT_PATH_MODE_LIBRARY ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_INCLUDE ONLY)

# Every runtime library linked in, so the programs start under Wine without DLLs beside them.
set(CMAKE_EXE_LINKER_FLAGS_INIT "-static -static-libgcc -static-libstdc++")

# Wine runs the tests where it is installed (x86-64 hosts); elsewhere the programs are only built.
find_program(LARKSPIRE_WINE NAMES wine wine64)
if(LARKSPIRE_WINE)
  set(CMAKE_CROSSCOMPILING_EMULATOR ${LARKSPIRE_WINE})
endif()
