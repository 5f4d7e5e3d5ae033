# `cpack -G DEB` in the build directory: a Debian package of everything the
# install rules put under /usr, its library dependencies found by
# dpkg-shlibdeps.
set(CPACK_PACKAGE_NAME quorla)
set(CPACK_PACKAGE_VERSION ${PROJECT_VERSION})
set(CPACK_PACKAGE_VENDOR "Quorla")
set(CPACK_PACKAGE_CONTACT "Quorla developers <quorla@localhost>")
set(CPACK_PACKAGE_DESCRIPTION_SUMMARY "BBS door with its own emulated PC, and a door server")
set(CPACK_PACKAGING_INSTALL_PREFIX /usr)
set(CPACK_STRIP_FILES ON)
set(CPACK_DEBIAN_FILE_NAME DEB-DEFAULT)
set(CPACK_DEBIAN_PACKAGE_SECTION net)
set(CPACK_DEBIAN_PACKAGE_SHLIBDEPS ON)
set(CPACK_DEBIAN_PACKAGE_DESCRIPTION
    "Quorla is a door for bulletin board systems: a caller's ordering door run on
a small emulated MS-DOS PC, with its serial port bound to a TCP connection,
an inherited socket, standard input, a pseudo-terminal or a real serial
device. quorla-serve takes telnet and rlogin callers itself and runs one
door per caller; systemd socket units and inetd lines come with it.")
include(CPack)
