# Cross-building for arm64 with Debian's cross tool chain (crossbuild-essential-arm64) and the
# arm64 libraries of Debian's multiarch packages (dpkg --add-architecture arm64), and those that
# cannot be installed beside the amd64 ones unpacked into a folder of their own (see
# scripts/ensure-deps). The programs of the build run under qemu-user.
set(CMAKE_SYSTEM_NAME Linux)
set(CMAKE_SYSTEM_PROCESSOR aarch64)
set(CMAKE_C_COMPILER aarch64-linux-gnu-gcc)
set(CMAKE_CXX_COMPILER aarch64-linux-gnu-g++)
set(CMAKE_LIBRARY_ARCHITECTURE aarch64-linux-gnu)
# The arm64 C library of the multiarch packages (libc6:arm64, which the -dev packages bring),
# with its own loader: the cross tool chain's copy in /usr/aarch64-linux-gnu may be of another
# release, and its loader with that library hangs at the first thread.
set(CMAKE_CROSSCOMPILING_EMULATOR qemu-aarch64)
list(APPEND CMAKE_PREFIX_PATH /usr/local/lib/marvolt/arm64-sysroot/usr)
