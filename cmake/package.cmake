# `cpack -G DEB` in the build directory: a Debian package of everything the
# install rules put under /usr and /etc, its library dependencies found by
# dpkg-shlibdeps, the maintainer scripts and conffiles of packaging/.
set(CPACK_PACKAGE_NAME quorla)
set(CPACK_PACKAGE_VERSION ${PROJECT_VERSION})
set(CPACK_PACKAGE_VENDOR "Quorla")
set(CPACK_PACKAGE_CONTACT ${QUORLA_MAINTAINER})
set(CPACK_PACKAGE_DESCRIPTION_SUMMARY "BBS door with its own emulated PC, and a door server")
set(CPACK_PACKAGING_INSTALL_PREFIX /usr)
set(CPACK_STRIP_FILES ON)
set(CPACK_DEBIAN_FILE_NAME DEB-DEFAULT)
set(CPACK_DEBIAN_PACKAGE_SECTION net)
set(CPACK_DEBIAN_PACKAGE_PRIORITY optional)
set(CPACK_DEBIAN_PACKAGE_SHLIBDEPS ON)
# adduser makes the system user; pkill (procps) sends logrotate's SIGUSR1.
set(CPACK_DEBIAN_PACKAGE_DEPENDS "adduser, procps")
set(CPACK_DEBIAN_PACKAGE_SUGGESTS "logrotate, openbsd-inetd | inet-superserver")
set(CPACK_DEBIAN_PACKAGE_CONTROL_EXTRA
    ${PROJECT_SOURCE_DIR}/packaging/postinst ${PROJECT_SOURCE_DIR}/packaging/prerm
    ${PROJECT_SOURCE_DIR}/packaging/postrm ${PROJECT_SOURCE_DIR}/packaging/conffiles)
set(CPACK_DEBIAN_PACKAGE_CONTROL_STRICT_PERMISSION ON)
set(CPACK_DEBIAN_PACKAGE_DESCRIPTION
    "Quorla is a door for bulletin board systems: a caller orders art from one
of five artists, and the door files the order in the BBS's message area.
It runs on a small emulated MS-DOS PC, with its serial port bound to a TCP
connection, an inherited socket, standard input, a pseudo-terminal or a
real serial device. quorla-serve takes telnet, SSH, rlogin and web
browser callers itself and runs one door per caller; systemd socket units
and inetd lines come with it.")
include(CPack)
