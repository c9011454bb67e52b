# Cross-builds the Windows tree on Debian with MinGW-w64: 64-bit Windows,
# the posix thread model (std::thread and std::mutex need it with GCC 12).
# The tests run under Wine through cmake/wine-run.sh, which uses the
# prefix, display and sound server of the harness the tests start.
set(CMAKE_SYSTEM_NAME Windows)
set(CMAKE_SYSTEM_PROCESSOR x86_64)

set(GALVORIN_MINGW_TRIPLE x86_64-w64-mingw32)
find_program(CMAKE_C_COMPILER NAMES ${GALVORIN_MINGW_TRIPLE}-gcc-posix REQUIRED)
find_program(CMAKE_CXX_COMPILER NAMES ${GALVORIN_MINGW_TRIPLE}-g++-posix REQUIRED)
find_program(CMAKE_RC_COMPILER NAMES ${GALVORIN_MINGW_TRIPLE}-windres REQUIRED)
# The compilers' "-posix" ending hides the tools' prefix from CMake.
find_program(CMAKE_OBJDUMP NAMES ${GALVORIN_MINGW_TRIPLE}-objdump REQUIRED)
find_program(CMAKE_AR NAMES ${GALVORIN_MINGW_TRIPLE}-gcc-ar-posix ${GALVORIN_MINGW_TRIPLE}-ar REQUIRED)
find_program(CMAKE_RANLIB NAMES ${GALVORIN_MINGW_TRIPLE}-gcc-ranlib-posix ${GALVORIN_MINGW_TRIPLE}-ranlib REQUIRED)
find_program(CMAKE_STRIP NAMES ${GALVORIN_MINGW_TRIPLE}-strip REQUIRED)

# Headers and libraries of the target only; programs of the build machine.
set(CMAKE_FIND_ROOT_PATH /usr/${GALVORIN_MINGW_TRIPLE})
set(CMAKE_FIND_ROOT_PATH_MODE_PROGRAM NEVER)
set(CMAKE_FIND_ROOT_PATH_MODE_LIBRARY ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_INCLUDE ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_PACKAGE ONLY)

set(CMAKE_CROSSCOMPILING_EMULATOR ${CMAKE_CURRENT_LIST_DIR}/wine-run.sh)
