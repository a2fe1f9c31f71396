# shellcheck shell=bash disable=SC2034  # its arrays are read by the scripts that source it
# The Debian packages of each command, sourced by the scripts.
# rsvg-convert and pngquant draw the icon's larger sizes.
BUILD_PACKAGES=(cmake ninja-build g++ make librsvg2-bin pngquant)
# FLTK's static library and headers, and the X libraries its link line names (fltk-config
# --ldflags): the FLTK package itself does not pull in all of their development files.
FLTK_PACKAGES=(libfltk1.3-dev libx11-dev libxft-dev libxext-dev libxfixes-dev libxrender-dev
  libxcursor-dev libxinerama-dev libfontconfig-dev)
# RandR's header: the Linux program loads libXrandr itself, to find the primary monitor.
FLTK_PACKAGES+=(libxrandr-dev)
# The D-Bus library's header (sd-bus), found with pkg-config: the Linux program loads libsystemd
# itself at run time, when a screen reader's bus runs.
FLTK_PACKAGES+=(pkgconf libsystemd-dev)
# The Linux program: FLTK, and the metric-compatible faces that stand in for the designs' Windows
# fonts.
LINUX_PACKAGES=("${FLTK_PACKAGES[@]}" fonts-liberation)
TEST_PACKAGES=("${BUILD_PACKAGES[@]}" googletest libgtest-dev libgmock-dev clang-format shellcheck
  g++-mingw-w64-x86-64 wine wine64 xvfb openbox xdotool x11-utils imagemagick
  "${LINUX_PACKAGES[@]}" desktop-file-utils x11-apps x11-xserver-utils procps valgrind fvwm3)
# The real-window tests' other window managers (each wants a session bus), the nested X server
# that stands in for a display changing its size or for a window manager of the tests' own, and
# the Wayland compositors with XWayland (sway's screenshots by grim, its display opened by xhost).
TEST_PACKAGES+=(xfwm4 metacity dbus-daemon xserver-xephyr mutter sway xwayland grim
  x11-xserver-utils python3 python3-xlib)
# marco (which wants MATE's settings schemas) and fluxbox join the window managers; the monitors
# helper of the real-window tests lays out RandR monitors with libXrandr.
TEST_PACKAGES+=(marco mate-settings-daemon-common fluxbox libxrandr-dev)
# icewm and the tiling window managers; KDE's window manager on X11 without the packages it
# recommends, which are the whole Plasma desktop (alone some 130 packages, 12 s to install).
TEST_PACKAGES+=(icewm i3-wm bspwm awesome herbstluftwm)
# herbstluftwm's default panel at the top of the screen draws with dzen2.
TEST_PACKAGES+=(dzen2)
TEST_PACKAGES_NO_RECOMMENDS=(kwin-x11)
# The texts read back from the screen (OCR), the faces (DejaVu, and a CJK fallback face for the
# Japanese locale) and the locales they are read in.
TEST_PACKAGES+=(tesseract-ocr fonts-dejavu-core fonts-droid-fallback locales)
BENCH_PACKAGES=("${BUILD_PACKAGES[@]}" libbenchmark-dev
  g++-mingw-w64-x86-64 wine wine64 xvfb openbox x11-utils x11-apps libxdamage-dev
  libxtst-dev libxres-dev "${FLTK_PACKAGES[@]}" python3)
# The bench's accessibility bus and its reader, and callgrind's count of a tick's instructions.
BENCH_PACKAGES+=(dbus-daemon at-spi2-core python3-pyatspi valgrind)
RUN_PACKAGES=("${BUILD_PACKAGES[@]}" "${LINUX_PACKAGES[@]}")
RUN_WINE_PACKAGES=("${BUILD_PACKAGES[@]}" g++-mingw-w64-x86-64 wine wine64)
# The release command (scripts/release.sh): its Windows part, and its Linux part.
RELEASE_PACKAGES=("${BUILD_PACKAGES[@]}" git g++-mingw-w64-x86-64 nsis strip-nondeterminism
  osslsigncode)
RELEASE_LINUX_PACKAGES=(dpkg-dev file "${FLTK_PACKAGES[@]}")
# The Linux build with Clang (linux-clang).
TEST_PACKAGES+=(clang)
# The package tests (tests/packages/) make a release and install, unpack and run its packages.
TEST_PACKAGES+=("${RELEASE_PACKAGES[@]}" "${RELEASE_LINUX_PACKAGES[@]}" lintian man-db python3 unzip icoutils
  desktop-file-utils appstream openssl)
# The Linux program's accessibility tests: a private session bus, the accessibility bus and the
# Python client that reads the program as Orca does, and Orca.
TEST_PACKAGES+=(dbus-daemon at-spi2-core python3-pyatspi orca)
