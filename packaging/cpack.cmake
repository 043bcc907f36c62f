# cpack -G DEB in the build folder makes cdplayer_<version>-1_<arch>.deb from the install rules.
set(CPACK_GENERATOR DEB)
set(CPACK_PACKAGE_NAME cdplayer)
set(CPACK_PACKAGE_VERSION ${PROJECT_VERSION})
set(CPACK_PACKAGE_VENDOR "The cdplayer developers")
set(CPACK_PACKAGE_CONTACT "The cdplayer developers")
set(CPACK_PACKAGE_DESCRIPTION_SUMMARY "player for audio CDs")
set(CPACK_PACKAGE_DESCRIPTION
    "A small desktop player for audio CDs in one window: a display of the current track and\n"
    "position, and buttons to play, pause, stop, eject, skip tracks and seek. It reads the\n"
    "audio digitally, so drives without an analog audio cable work, and plays CUE/BIN, TOC and\n"
    "NRG disc images as if they were discs in a drive.")
string(JOIN "" CPACK_PACKAGE_DESCRIPTION ${CPACK_PACKAGE_DESCRIPTION})
set(CPACK_PACKAGING_INSTALL_PREFIX /usr)
set(CPACK_STRIP_FILES ON)

set(CPACK_DEBIAN_FILE_NAME DEB-DEFAULT)
set(CPACK_DEBIAN_PACKAGE_RELEASE 1)
set(CPACK_DEBIAN_PACKAGE_SECTION sound)
set(CPACK_DEBIAN_PACKAGE_PRIORITY optional)
set(CPACK_DEBIAN_PACKAGE_MAINTAINER "The cdplayer developers")
set(CPACK_DEBIAN_PACKAGE_SHLIBDEPS ON)
# SDL is opened with dlopen at the first play, where dpkg-shlibdeps cannot see it.
set(CPACK_DEBIAN_PACKAGE_DEPENDS "libsdl2-2.0-0")

include(CPack)
