# cpack -G DEB in the build folder makes cdplayer_<version>-1_<arch>.deb from the install rules.
set(CPACK_GENERATOR DEB)
set(CPACK_PACKAGE_NAME cdplayer)
set(CPACK_PACKAGE_VERSION ${PROJECT_VERSION})
# Placeholder address under the reserved example.org domain, valid in form.
set(CDPLAYER_CONTACT "cdplayer developers <cdplayer@example.org>")
set(CPACK_PACKAGE_VENDOR "The cdplayer developers")
set(CPACK_PACKAGE_CONTACT ${CDPLAYER_CONTACT})
set(CPACK_PACKAGE_DESCRIPTION_SUMMARY "player for audio CDs")
# Each line goes into the control file as it is, after one space: at most 79 characters here.
set(CPACK_PACKAGE_DESCRIPTION
    "A small desktop player for audio CDs in one window: a display of the\n"
    "current track and position, and buttons to play, pause, stop, eject, skip\n"
    "tracks and seek. It reads the audio digitally, so drives without an analog\n"
    "audio cable work, and plays CUE/BIN, TOC and NRG disc images as if they\n"
    "were discs in a drive. Media keys and desktop widgets control it (MPRIS).\n"
    ".\n"
    "Comes with mcish, a console for the device's command strings, and mkdisc,\n"
    "which writes CD images of tone, counter or silent tracks.")
string(JOIN "" CPACK_PACKAGE_DESCRIPTION ${CPACK_PACKAGE_DESCRIPTION})
set(CPACK_PACKAGING_INSTALL_PREFIX /usr)
set(CPACK_STRIP_FILES ON)

set(CPACK_DEBIAN_FILE_NAME DEB-DEFAULT)
set(CPACK_DEBIAN_PACKAGE_RELEASE 1)
set(CPACK_DEBIAN_PACKAGE_SECTION sound)
set(CPACK_DEBIAN_PACKAGE_PRIORITY optional)
set(CPACK_DEBIAN_PACKAGE_MAINTAINER ${CDPLAYER_CONTACT})
# md5sums and the other control files 0644, as dpkg-deb makes them.
set(CPACK_DEBIAN_PACKAGE_CONTROL_STRICT_PERMISSION ON)
set(CPACK_DEBIAN_PACKAGE_SHLIBDEPS ON)
# SDL is opened with dlopen at the first play, where dpkg-shlibdeps cannot see it.
set(CPACK_DEBIAN_PACKAGE_DEPENDS "libsdl2-2.0-0")
# The Qt platform plugin for Wayland sessions; without it Qt falls back to X11 (XWayland).
set(CPACK_DEBIAN_PACKAGE_RECOMMENDS "qt6-wayland")

include(CPack)
