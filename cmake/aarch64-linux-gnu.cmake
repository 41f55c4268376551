# SPDX-License-Identifier: GPL-3.0-or-later
# Cross build for 64-bit ARM (Debian arm64, Raspberry Pi OS) with Debian's
# g++-aarch64-linux-gnu; the tests run under qemu-aarch64 with the cross libc.
set(CMAKE_SYSTEM_NAME Linux)
set(CMAKE_SYSTEM_PROCESSOR aarch64)
set(CMAKE_C_COMPILER aarch64-linux-gnu-gcc)
set(CMAKE_CXX_COMPILER aarch64-linux-gnu-g++)
set(CMAKE_LIBRARY_ARCHITECTURE aarch64-linux-gnu)

# The cross libc lives apart; multiarch arm64 packages live under / in their own
# aarch64-linux-gnu folders, so both are roots, and host programs are found as usual.
set(CMAKE_FIND_ROOT_PATH /usr/aarch64-linux-gnu /)
set(CMAKE_FIND_ROOT_PATH_MODE_PROGRAM NEVER)
set(CMAKE_FIND_ROOT_PATH_MODE_LIBRARY ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_INCLUDE ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_PACKAGE ONLY)

set(CMAKE_CROSSCOMPILING_EMULATOR qemu-aarch64 -L /usr/aarch64-linux-gnu)

# The whole program, Qt included: installing Debian's arm64 Qt beside the amd64 one
# would upgrade amd64 libraries (libc6, Mesa, OpenSSL, ...) to the versions the arm64
# packages pin, so unpack them instead (apt-get download, dpkg-deb -x) into one folder
# named by TUVLAN_ARM64_ROOT. Qt's tools come from the host's Qt of the same version.
if(DEFINED ENV{TUVLAN_ARM64_ROOT})
  set(arm64_root $ENV{TUVLAN_ARM64_ROOT})
  set(arm64_libs ${arm64_root}/usr/lib/aarch64-linux-gnu:${arm64_root}/lib/aarch64-linux-gnu)
  list(PREPEND CMAKE_FIND_ROOT_PATH ${arm64_root})
  set(CMAKE_EXE_LINKER_FLAGS_INIT "-Wl,-rpath-link,${arm64_libs}")
  set(QT_HOST_PATH /usr)
  set(QT_HOST_PATH_CMAKE_DIR /usr/lib/x86_64-linux-gnu/cmake)
  set(CMAKE_CROSSCOMPILING_EMULATOR env LD_LIBRARY_PATH=${arm64_libs}
    QT_PLUGIN_PATH=${arm64_root}/usr/lib/aarch64-linux-gnu/qt6/plugins
    qemu-aarch64 -L /usr/aarch64-linux-gnu)
endif()
