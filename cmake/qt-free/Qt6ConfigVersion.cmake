# SPDX-License-Identifier: GPL-3.0-or-later
# The stand-in accepts whatever version is asked for.
set(PACKAGE_VERSION 6.4.0)
set(PACKAGE_VERSION_COMPATIBLE TRUE)
