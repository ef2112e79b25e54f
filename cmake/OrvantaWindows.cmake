# The Windows x86-64 build, cross-built on Debian with cmake/mingw-w64-x86_64.cmake
# against the SDK in ORVANTA_WINSDK_DIR (scripts/windows-sdk.sh). Every program and test
# executable goes to bin/, beside the DLLs it needs; ctest runs the tests under wine.

# Google Benchmark is not built for Windows; the benchmarks measure the Debian build.
set(ORVANTA_BENCH OFF)

# Folders the Windows build leaves out: until their Windows forms exist, the serial
# component (and so the window, which links it) and the simulated controller, which
# serves a pseudo-terminal; and the test of the Debian build's script.
set(ORVANTA_LEFT_OUT_FOLDERS app tools/sim tests/app tests/sim tests/scripts)

set(CMAKE_RUNTIME_OUTPUT_DIRECTORY ${CMAKE_BINARY_DIR}/bin)
set(ORVANTA_WINDOWS_BIN ${CMAKE_BINARY_DIR}/bin)

# The SDK's libmosquitto, found by pkg-config like Debian's: its .pc file names the
# folder it was built in, so a copy that names where it lies now is written here.
set(mosquitto_pc_dir ${CMAKE_BINARY_DIR}/pkgconfig)
file(READ ${ORVANTA_WINSDK_DIR}/mosquitto-win64/lib/pkgconfig/libmosquitto.pc mosquitto_pc)
string(REGEX REPLACE "prefix=[^\n]*" "prefix=${ORVANTA_WINSDK_DIR}/mosquitto-win64" mosquitto_pc
                     "${mosquitto_pc}")
file(WRITE ${mosquitto_pc_dir}/libmosquitto.pc "${mosquitto_pc}")
set(ENV{PKG_CONFIG_LIBDIR} ${mosquitto_pc_dir})
set(ENV{PKG_CONFIG_PATH} "")

# The SDK's QCustomPlot under the package name Debian's Qt 6 build has.
list(PREPEND CMAKE_PREFIX_PATH ${CMAKE_CURRENT_LIST_DIR}/windows)
set(QCustomPlotQt6_DIR ${CMAKE_CURRENT_LIST_DIR}/windows)

# The spectrum's FFT: Debian's kissfft.hh, a C++ header alone (libkissfft-dev), taken
# by itself so that no other header of the build machine joins the Windows build.
if(NOT KISSFFT_INCLUDE_DIR)
  file(COPY /usr/include/kissfft/kissfft.hh DESTINATION ${CMAKE_BINARY_DIR}/kissfft/include/kissfft)
  set(KISSFFT_INCLUDE_DIR ${CMAKE_BINARY_DIR}/kissfft/include CACHE PATH "Folder holding kissfft/kissfft.hh")
endif()

# GoogleTest from Debian's sources (the googletest package), built with the project.
if(ORVANTA_TESTS)
  set(INSTALL_GTEST OFF CACHE BOOL "" FORCE)
  add_subdirectory(/usr/src/googletest ${CMAKE_BINARY_DIR}/googletest EXCLUDE_FROM_ALL SYSTEM)
  set(GTest_FOUND TRUE)
endif()

# The DLLs the programs need beside them: the compiler's runtime, Qt, QCustomPlot,
# libmosquitto, and Qt's plug-ins (the Windows platform, the offscreen one for tests,
# the Windows style). No windeployqt exists for a cross build.
set(ORVANTA_QT_PREFIX ${ORVANTA_WINSDK_DIR}/qt6-win64)
set(ORVANTA_WINDOWS_DLLS
    /usr/lib/gcc/x86_64-w64-mingw32/12-posix/libstdc++-6.dll
    /usr/lib/gcc/x86_64-w64-mingw32/12-posix/libgcc_s_seh-1.dll
    /usr/x86_64-w64-mingw32/lib/libwinpthread-1.dll
    ${ORVANTA_QT_PREFIX}/bin/Qt6Core.dll
    ${ORVANTA_QT_PREFIX}/bin/Qt6Gui.dll
    ${ORVANTA_QT_PREFIX}/bin/Qt6Widgets.dll
    ${ORVANTA_QT_PREFIX}/bin/Qt6PrintSupport.dll
    ${ORVANTA_WINSDK_DIR}/qcustomplot-win64/bin/qcustomplot.dll
    ${ORVANTA_WINSDK_DIR}/mosquitto-win64/bin/libmosquitto.dll)
set(ORVANTA_WINDOWS_PLUGINS
    platforms/qwindows.dll
    platforms/qoffscreen.dll
    styles/qwindowsvistastyle.dll)
set(ORVANTA_WINDOWS_TEST_DLLS ${ORVANTA_QT_PREFIX}/bin/Qt6Test.dll)

set(deploy_commands
    COMMAND ${CMAKE_COMMAND} -E make_directory ${ORVANTA_WINDOWS_BIN}/platforms
            ${ORVANTA_WINDOWS_BIN}/styles
    COMMAND ${CMAKE_COMMAND} -E copy_if_different ${ORVANTA_WINDOWS_DLLS}
            ${ORVANTA_WINDOWS_TEST_DLLS} ${ORVANTA_WINDOWS_BIN})
foreach(plugin ${ORVANTA_WINDOWS_PLUGINS})
  get_filename_component(kind ${plugin} DIRECTORY)
  list(APPEND deploy_commands COMMAND ${CMAKE_COMMAND} -E copy_if_different
       ${ORVANTA_QT_PREFIX}/plugins/${plugin} ${ORVANTA_WINDOWS_BIN}/${kind})
endforeach()
add_custom_target(windows_runtime ALL ${deploy_commands}
                  COMMENT "Copying the DLLs the Windows programs need into bin/" VERBATIM)

# Each executable depends on the DLLs beside it; the compiler's own runtime stays in DLLs
# as Qt's needs them anyway.
function(orvanta_windows_executable target)
  add_dependencies(${target} windows_runtime)
endfunction()

# ctest runs the tests under wine, in a prefix of the build's own (scripts/wine-run.sh).
set(ORVANTA_WINEPREFIX ${CMAKE_BINARY_DIR}/wineprefix
    CACHE PATH "The private wine prefix the tests run in (made on first use)")
set(CMAKE_CROSSCOMPILING_EMULATOR
    ${CMAKE_COMMAND} -E env WINEPREFIX=${ORVANTA_WINEPREFIX}
    ${PROJECT_SOURCE_DIR}/scripts/wine-run.sh)

# A path the Windows programs under wine read as the same folder.
function(orvanta_test_path out path)
  set(${out} "Z:${path}" PARENT_SCOPE)
endfunction()
