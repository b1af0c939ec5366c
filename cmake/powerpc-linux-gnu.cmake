# The board's target: 32-bit big-endian PowerPC, built with Debian's cross
# compilers (g++-powerpc-linux-gnu) against the target's libraries in
# /usr/powerpc-linux-gnu, its programs run here under qemu-user. The powerpc
# stage of scripts/test builds with it (with -DKELVORD_BENCH=OFF: there is no
# Google Benchmark for the target).
#
# Debian has no GoogleTest for the target either: that stage builds one from
# /usr/src/googletest into build/powerpc-googletest, which this file adds to
# the places the target's packages are looked for.

set(CMAKE_SYSTEM_NAME Linux)
set(CMAKE_SYSTEM_PROCESSOR powerpc)

set(CMAKE_C_COMPILER powerpc-linux-gnu-gcc)
set(CMAKE_CXX_COMPILER powerpc-linux-gnu-g++)

get_filename_component(KELVORD_TARGET_GOOGLETEST "${CMAKE_CURRENT_LIST_DIR}/../build/powerpc-googletest" ABSOLUTE)
set(CMAKE_FIND_ROOT_PATH /usr/powerpc-linux-gnu ${KELVORD_TARGET_GOOGLETEST})
# Programs (python3, erlc) are the host's; libraries, headers and packages only
# the target's.
set(CMAKE_FIND_ROOT_PATH_MODE_PROGRAM NEVER)
set(CMAKE_FIND_ROOT_PATH_MODE_LIBRARY ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_INCLUDE ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_PACKAGE ONLY)

# CTest and the test discovery run the target's programs through this.
set(CMAKE_CROSSCOMPILING_EMULATOR qemu-ppc;-L;/usr/powerpc-linux-gnu)
