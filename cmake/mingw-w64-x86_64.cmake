# Cross-builds for Windows x86-64 with Debian's mingw-w64 GCC (posix threads).
# ORVANTA_WINSDK_DIR names the SDK folder scripts/windows-sdk.sh prints: Qt, QCustomPlot
# and libmosquitto built for Windows. moc, rcc and uic run from Debian's qt6-base-dev-tools.
#   cmake -S . -B build/windows -G Ninja -DCMAKE_TOOLCHAIN_FILE=cmake/mingw-w64-x86_64.cmake \
#         -DORVANTA_WINSDK_DIR=$(bash scripts/windows-sdk.sh | tail -n1)
set(CMAKE_SYSTEM_NAME Windows)
set(CMAKE_SYSTEM_PROCESSOR AMD64)
set(CMAKE_C_COMPILER /usr/bin/x86_64-w64-mingw32-gcc-posix)
set(CMAKE_CXX_COMPILER /usr/bin/x86_64-w64-mingw32-g++-posix)
set(CMAKE_RC_COMPILER /usr/bin/x86_64-w64-mingw32-windres)

if(NOT ORVANTA_WINSDK_DIR AND DEFINED ENV{ORVANTA_WINSDK_DIR})
  set(ORVANTA_WINSDK_DIR "$ENV{ORVANTA_WINSDK_DIR}")
endif()
if(NOT ORVANTA_WINSDK_DIR)
  message(FATAL_ERROR "ORVANTA_WINSDK_DIR is not set: pass -DORVANTA_WINSDK_DIR=<the folder scripts/windows-sdk.sh prints>")
endif()
# try_compile projects read this file again: hand them the folder.
set(ENV{ORVANTA_WINSDK_DIR} "${ORVANTA_WINSDK_DIR}")
list(APPEND CMAKE_TRY_COMPILE_PLATFORM_VARIABLES ORVANTA_WINSDK_DIR)

set(ORVANTA_MINGW_RUNTIME_DIRS /usr/lib/gcc/x86_64-w64-mingw32/12-posix /usr/x86_64-w64-mingw32/lib)
set(CMAKE_FIND_ROOT_PATH
    /usr/x86_64-w64-mingw32
    ${ORVANTA_WINSDK_DIR}/qt6-win64
    ${ORVANTA_WINSDK_DIR}/qcustomplot-win64
    ${ORVANTA_WINSDK_DIR}/mosquitto-win64)
set(CMAKE_FIND_ROOT_PATH_MODE_PROGRAM NEVER)
set(CMAKE_FIND_ROOT_PATH_MODE_LIBRARY ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_INCLUDE ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_PACKAGE ONLY)
