# Cross-building for 64-bit ARM Linux (Raspberry Pi OS 64-bit is Debian arm64) on a Debian machine
# with the arm64 architecture added: Debian's cross compilers, and the arm64 -dev packages installed
# beside the native ones under /usr/lib/aarch64-linux-gnu. tools/arm64.sh sets it all up.
#   cmake -S . -B build-arm64 -DCMAKE_TOOLCHAIN_FILE=cmake/aarch64-linux-gnu.cmake -DVELKRA_BENCH=OFF
set(CMAKE_SYSTEM_NAME Linux)
set(CMAKE_SYSTEM_PROCESSOR aarch64)
set(CMAKE_C_COMPILER aarch64-linux-gnu-gcc)
set(CMAKE_CXX_COMPILER aarch64-linux-gnu-g++)
# Libraries and package configurations are looked for in the arm64 multiarch folders.
set(CMAKE_LIBRARY_ARCHITECTURE aarch64-linux-gnu)

# pkg-config reads only the arm64 .pc files (and the architecture-independent ones), never the
# native ones, whose library paths would link the wrong architecture.
set(ENV{PKG_CONFIG_LIBDIR} "/usr/lib/aarch64-linux-gnu/pkgconfig:/usr/share/pkgconfig")
set(ENV{PKG_CONFIG_PATH} "")

# Test programs (and the listing of their tests during the build) run under user-mode emulation.
find_program(VELKRA_QEMU_AARCH64 qemu-aarch64-static)
if(VELKRA_QEMU_AARCH64)
  set(CMAKE_CROSSCOMPILING_EMULATOR ${VELKRA_QEMU_AARCH64})
endif()
