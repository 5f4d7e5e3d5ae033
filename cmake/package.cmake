# `cpack -G DEB` in the build directory: two Debian packages of what the
# install rules put under /usr and /etc, their library dependencies found by
# dpkg-shlibdeps: quorla (the door, its server and tools, with the
# maintainer scripts and conffiles of packaging/) and quorla-snap (the
# picture tool, apart for its picture library's X11 and image codecs).
set(CPACK_PACKAGE_NAME quorla)
set(CPACK_PACKAGE_VERSION ${PROJECT_VERSION})
set(CPACK_PACKAGE_VENDOR "Quorla")
set(CPACK_PACKAGE_CONTACT ${QUORLA_MAINTAINER})
set(CPACK_PACKAGING_INSTALL_PREFIX /usr)
set(CPACK_STRIP_FILES ON)
set(CPACK_DEBIAN_FILE_NAME DEB-DEFAULT)
set(CPACK_DEBIAN_PACKAGE_SECTION net)
set(CPACK_DEBIAN_PACKAGE_PRIORITY optional)
set(CPACK_DEBIAN_PACKAGE_SHLIBDEPS ON)
set(CPACK_DEB_COMPONENT_INSTALL ON)
set(CPACK_COMPONENTS_ALL door)
if(TARGET quorla-snap)
  list(APPEND CPACK_COMPONENTS_ALL snap)
endif()
set(CPACK_DEBIAN_DOOR_PACKAGE_NAME quorla)
set(CPACK_DEBIAN_SNAP_PACKAGE_NAME quorla-snap)
# adduser makes the system user; pkill (procps) sends logrotate's SIGUSR1.
set(CPACK_DEBIAN_DOOR_PACKAGE_DEPENDS "adduser, procps")
set(CPACK_DEBIAN_DOOR_PACKAGE_SUGGESTS "quorla-snap, logrotate, openbsd-inetd | inet-superserver")
set(CPACK_DEBIAN_SNAP_PACKAGE_SECTION graphics)
set(CPACK_DEBIAN_SNAP_PACKAGE_SUGGESTS "quorla")
set(CPACK_DEBIAN_DOOR_PACKAGE_CONTROL_EXTRA
    ${PROJECT_SOURCE_DIR}/packaging/postinst ${PROJECT_SOURCE_DIR}/packaging/prerm
    ${PROJECT_SOURCE_DIR}/packaging/postrm ${PROJECT_SOURCE_DIR}/packaging/conffiles)
set(CPACK_DEBIAN_PACKAGE_CONTROL_STRICT_PERMISSION ON)
# Each description's first line is its synopsis.
set(CPACK_DEBIAN_DOOR_DESCRIPTION
    "BBS door with its own emulated PC, and a door server
Quorla is a door for bulletin board systems: a caller orders art from one
of five artists, and the door files the order in the BBS's message area.
It runs on a small emulated MS-DOS PC, with its serial port bound to a TCP
connection, an inherited socket, standard input, a pseudo-terminal or a
real serial device. quorla-serve takes telnet, SSH, rlogin and web
browser callers itself and runs one door per caller; systemd socket units
and inetd lines come with it.")
set(CPACK_DEBIAN_SNAP_DESCRIPTION
    "Pictures of the Quorla door's screens
quorla-snap draws what a running Quorla door shows, read through its sysop
socket, or ANSI text such as the door's capture file, as a PNG picture in
the PC's font and colours.")
include(CPack)
