# Where `cmake --install` and the Debian package put the programs, their
# manual pages, the documentation, the sample settings file and the service
# files. Paths are relative to the install prefix (/usr/local by default,
# /usr in the package).
include(GNUInstallDirs)

set(QUORLA_DOC_DIR ${CMAKE_INSTALL_DATADIR}/doc/quorla)
set(QUORLA_EXAMPLES_DIR ${QUORLA_DOC_DIR}/examples)

# Each program with its page in man/.
foreach(program quorla quorla-make-bbs quorla-serve quorla-orders quorla-sysop quorla-snap)
  install(TARGETS ${program} RUNTIME DESTINATION ${CMAKE_INSTALL_BINDIR})
  install(FILES man/${program}.1 DESTINATION ${CMAKE_INSTALL_MANDIR}/man1)
endforeach()
install(FILES man/quorla.conf.5 DESTINATION ${CMAKE_INSTALL_MANDIR}/man5)

file(GLOB guides CONFIGURE_DEPENDS ${PROJECT_SOURCE_DIR}/docs/*.md)
file(GLOB pictures CONFIGURE_DEPENDS ${PROJECT_SOURCE_DIR}/docs/pictures/*.png)
install(FILES README.md ${guides} DESTINATION ${QUORLA_DOC_DIR})
install(FILES ${pictures} DESTINATION ${QUORLA_DOC_DIR}/pictures)

# The service files name the programs by their /usr/local/bin path (as the
# guide and the tests read them from the tree); installed, they name the
# programs where this install puts them.
function(quorla_install_naming_bindir source destination)
  install(CODE "
    file(READ \"${PROJECT_SOURCE_DIR}/${source}\" text)
    string(REPLACE \"/usr/local/bin/\" \"\${CMAKE_INSTALL_PREFIX}/${CMAKE_INSTALL_BINDIR}/\" text \"\${text}\")
    get_filename_component(name \"${source}\" NAME)
    set(target \"\$ENV{DESTDIR}\${CMAKE_INSTALL_PREFIX}/${destination}/\${name}\")
    message(STATUS \"Installing: \${target}\")
    file(WRITE \"\${target}\" \"\${text}\")")
endfunction()
file(GLOB units CONFIGURE_DEPENDS RELATIVE ${PROJECT_SOURCE_DIR} ${PROJECT_SOURCE_DIR}/systemd/*)
foreach(unit ${units})
  quorla_install_naming_bindir(${unit} lib/systemd/system)
endforeach()
quorla_install_naming_bindir(inetd/quorla.inetd.conf ${QUORLA_EXAMPLES_DIR})
install(FILES launch/quorla.conf.sample DESTINATION ${QUORLA_EXAMPLES_DIR} RENAME quorla.conf)
install(PROGRAMS tools/examples/mail-order DESTINATION ${QUORLA_EXAMPLES_DIR})

# The door server's web page (built when npm is there).
if(QUORLA_NPM)
  install(DIRECTORY ${CMAKE_BINARY_DIR}/web/ DESTINATION ${CMAKE_INSTALL_DATADIR}/quorla/web)
endif()
