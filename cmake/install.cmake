# Where `cmake --install` and the Debian package put the programs, their
# manual pages, the documentation, the settings file and the service files.
# Paths are relative to the install prefix (/usr/local by default, /usr in
# the package); the system files (settings, logrotate) go under the
# prefix's etc/, which for /usr is /etc.
include(GNUInstallDirs)

set(QUORLA_DOC_DIR ${CMAKE_INSTALL_DATADIR}/doc/quorla)
set(QUORLA_EXAMPLES_DIR ${QUORLA_DOC_DIR}/examples)

# Manual pages and the changelog are installed gzipped (gzip -n: no name or
# time in the header, so two builds give the same bytes).
set(QUORLA_GZIP_DIR ${PROJECT_BINARY_DIR}/gzipped)
function(quorla_gzipped source name)
  set(output ${QUORLA_GZIP_DIR}/${name}.gz)
  add_custom_command(OUTPUT ${output}
                     COMMAND ${CMAKE_COMMAND} -E make_directory ${QUORLA_GZIP_DIR}
                     COMMAND gzip -9nc ${source} > ${output}
                     DEPENDS ${source} VERBATIM)
  set_property(GLOBAL APPEND PROPERTY QUORLA_GZIPPED ${output})
endfunction()

# Everything is the door's package ("door", quorla) but quorla-snap, whose
# picture library brings X11 and image codecs that a server need not carry:
# it is a package of its own ("snap", quorla-snap).
set(CMAKE_INSTALL_DEFAULT_COMPONENT_NAME door)
function(quorla_install_program program component)
  install(TARGETS ${program} RUNTIME DESTINATION ${CMAKE_INSTALL_BINDIR} COMPONENT ${component})
  quorla_gzipped(${PROJECT_SOURCE_DIR}/man/${program}.1 ${program}.1)
  install(FILES ${QUORLA_GZIP_DIR}/${program}.1.gz DESTINATION ${CMAKE_INSTALL_MANDIR}/man1 COMPONENT ${component})
endfunction()
foreach(program quorla quorla-make-bbs quorla-serve quorla-orders quorla-sysop)
  quorla_install_program(${program} door)
endforeach()
# The SSH session program is quorla-serve's own, not one a sysop runs.
install(TARGETS quorla-ssh-front RUNTIME DESTINATION ${CMAKE_INSTALL_LIBEXECDIR}/quorla COMPONENT door)
if(TARGET quorla-snap)
  quorla_install_program(quorla-snap snap)
endif()
quorla_gzipped(${PROJECT_SOURCE_DIR}/man/quorla.conf.5 quorla.conf.5)
install(FILES ${QUORLA_GZIP_DIR}/quorla.conf.5.gz DESTINATION ${CMAKE_INSTALL_MANDIR}/man5)

set(QUORLA_MAINTAINER "Quorla developers <maintainers@quorla.org>"
    CACHE STRING "The package's maintainer (changelog and control file), name and mail address")
configure_file(packaging/changelog.in ${PROJECT_BINARY_DIR}/changelog @ONLY)
quorla_gzipped(${PROJECT_BINARY_DIR}/changelog changelog)
get_property(gzipped GLOBAL PROPERTY QUORLA_GZIPPED)
add_custom_target(gzipped_docs ALL DEPENDS ${gzipped})

file(GLOB guides CONFIGURE_DEPENDS ${PROJECT_SOURCE_DIR}/docs/*.md)
file(GLOB pictures CONFIGURE_DEPENDS ${PROJECT_SOURCE_DIR}/docs/pictures/*.png)
install(FILES README.md ${guides} packaging/copyright ${QUORLA_GZIP_DIR}/changelog.gz DESTINATION ${QUORLA_DOC_DIR})
install(FILES packaging/copyright ${QUORLA_GZIP_DIR}/changelog.gz DESTINATION ${CMAKE_INSTALL_DATADIR}/doc/quorla-snap
        COMPONENT snap)
install(FILES ${pictures} DESTINATION ${QUORLA_DOC_DIR}/pictures)
install(FILES launch/quorla.conf.sample DESTINATION ${QUORLA_EXAMPLES_DIR} RENAME quorla.conf)
install(PROGRAMS tools/examples/mail-order DESTINATION ${QUORLA_EXAMPLES_DIR})
install(FILES packaging/quorla.tmpfiles DESTINATION lib/tmpfiles.d RENAME quorla.conf)

# The door server's web page (built when npm is there).
if(QUORLA_NPM)
  install(DIRECTORY ${CMAKE_BINARY_DIR}/web/ DESTINATION ${CMAKE_INSTALL_DATADIR}/quorla/web)
endif()

# The tree's service files name the programs by their /usr/bin path (as the
# guide and the tests read them); installed, they name the programs where
# this install puts them. Files for etc/ go to /etc when the prefix is /usr.
# A system file already there (the sysop's own, on a source install) is kept.
function(quorla_install_text source destination name keep)
  set(write "message(STATUS \"Installing: \${target}\")\n      file(WRITE \"\${target}\" \"\${text}\")")
  if(keep)
    set(write "if(EXISTS \"\${target}\")\n      message(STATUS \"Keeping: \${target}\")\n    else()\n      ${write}\n    endif()")
  endif()
  install(CODE "
    file(READ \"${source}\" text)
    string(REPLACE \"/usr/bin/\" \"\${CMAKE_INSTALL_PREFIX}/${CMAKE_INSTALL_BINDIR}/\" text \"\${text}\")
    if(\"${destination}\" MATCHES \"^etc/\" AND CMAKE_INSTALL_PREFIX STREQUAL \"/usr\")
      set(target \"\$ENV{DESTDIR}/${destination}/${name}\")
    else()
      set(target \"\$ENV{DESTDIR}\${CMAKE_INSTALL_PREFIX}/${destination}/${name}\")
    endif()
    ${write}")
endfunction()
file(GLOB units CONFIGURE_DEPENDS ${PROJECT_SOURCE_DIR}/systemd/*)
foreach(unit ${units})
  get_filename_component(name ${unit} NAME)
  quorla_install_text(${unit} lib/systemd/system ${name} FALSE)
endforeach()
quorla_install_text(${PROJECT_SOURCE_DIR}/inetd/quorla.inetd.conf ${QUORLA_EXAMPLES_DIR} quorla.inetd.conf FALSE)
quorla_install_text(${PROJECT_SOURCE_DIR}/packaging/quorla.logrotate etc/logrotate.d quorla TRUE)

# The installed settings file: the sample with the message area, the nodes
# and the unfiled orders under /var/lib/quorla, where the units' state
# directories and the package's postinst put them, and the nodes' sysop
# sockets in /run/quorla.
set(QUORLA_STATE_DIR /var/lib/quorla)
file(READ launch/quorla.conf.sample sample)
foreach(key_value "area = ${QUORLA_STATE_DIR}/msgs" "node_directory = ${QUORLA_STATE_DIR}/nodes"
                  "unfiled_directory = ${QUORLA_STATE_DIR}/unfiled" "sysop_socket_directory = /run/quorla")
  string(REGEX REPLACE " = .*" "" key "${key_value}")
  string(REGEX REPLACE "\n${key} =[^\n]*" "\n${key_value}" sample "${sample}")
endforeach()
string(REPLACE "(quorla --dropfile PATH --config FILE)."
       "(quorla --dropfile PATH --config FILE),\n# and the door server's units and inetd lines."
       sample "${sample}")
file(WRITE ${PROJECT_BINARY_DIR}/quorla.conf.installed "${sample}")
set_property(DIRECTORY APPEND PROPERTY CMAKE_CONFIGURE_DEPENDS launch/quorla.conf.sample)
quorla_install_text(${PROJECT_BINARY_DIR}/quorla.conf.installed etc/quorla quorla.conf TRUE)
