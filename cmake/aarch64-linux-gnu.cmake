# Cross-compiling for arm64 Linux with clang (which targets arm64 as it is;
# Debian's g++-aarch64-linux-gnu conflicts with the g++-multilib of the DOS
# build) and Debian's arm64 binutils, against the arm64 libraries and
# headers of Debian's multiarch (/usr/lib/aarch64-linux-gnu). Programs built for arm64 that the build or
# ctest runs go through qemu-user, with the arm64 C and C++ run times of the
# multiarch (a sysroot given by -L would also be searched for every path a
# test opens, and the tests that start programs hang under it).
set(CMAKE_SYSTEM_NAME Linux)
set(CMAKE_SYSTEM_PROCESSOR aarch64)
set(CMAKE_LIBRARY_ARCHITECTURE aarch64-linux-gnu)
set(CMAKE_CXX_COMPILER clang++)
set(CMAKE_CXX_COMPILER_TARGET aarch64-linux-gnu)
set(CMAKE_C_COMPILER clang)
set(CMAKE_C_COMPILER_TARGET aarch64-linux-gnu)
set(CMAKE_CROSSCOMPILING_EMULATOR qemu-aarch64)
# The compiler tells CMake the multiarch directory (lib/aarch64-linux-gnu),
# where find_library and find_package look; pkg-config reads the arm64
# libraries' files only.
set(ENV{PKG_CONFIG_LIBDIR} /usr/lib/aarch64-linux-gnu/pkgconfig:/usr/share/pkgconfig)
