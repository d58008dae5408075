# Cross build for Linux on aarch64 with Debian's cross compiler (g++-aarch64-linux-gnu) and the
# arm64 ICU (libicu-dev:arm64, beside the native one). Programs made for the target, such as the
# tool that computes the ICU rank table at build time, run under qemu-aarch64 (qemu-user).
set(CMAKE_SYSTEM_NAME Linux)
set(CMAKE_SYSTEM_PROCESSOR aarch64)
set(CMAKE_C_COMPILER aarch64-linux-gnu-gcc)
set(CMAKE_CXX_COMPILER aarch64-linux-gnu-g++)
set(CMAKE_LIBRARY_ARCHITECTURE aarch64-linux-gnu)
# Libraries of the target: below the cross compiler's root and in the multiarch folder of arm64;
# the build's own tools (cmake, ninja) come from the host.
set(CMAKE_FIND_ROOT_PATH /usr/aarch64-linux-gnu)
set(CMAKE_FIND_ROOT_PATH_MODE_PROGRAM NEVER)
set(ENV{PKG_CONFIG_LIBDIR} /usr/lib/aarch64-linux-gnu/pkgconfig)
# Under qemu the target's programs load the arm64 libraries installed beside the native ones
# (libc6:arm64 and the others libicu-dev:arm64 brings): with the cross compiler's own C library
# instead (-L /usr/aarch64-linux-gnu) starting a thread never returns.
set(CMAKE_CROSSCOMPILING_EMULATOR qemu-aarch64)
