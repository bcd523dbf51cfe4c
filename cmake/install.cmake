# What `cmake --install build` puts where (prefix /usr/local unless CMAKE_INSTALL_PREFIX says
# otherwise; DESTDIR is honoured), and the Debian package that `cpack -G DEB` makes of it.
#
#   bin/                   tambrl, tbsetup, tambrl-repack-zip
#   share/tambrl/          the help files the programs look for: tbsetup.hlp, help.txt
#   share/doc/tambrl/      README, the Linux packer table, the binkd notes, examples/
#   share/man/man1/        tambrl.1, tbsetup.1

set(TAMBRL_DOC_DIR ${CMAKE_INSTALL_DATADIR}/doc/tambrl)

install(TARGETS tambrl RUNTIME DESTINATION ${CMAKE_INSTALL_BINDIR})
if(TARGET tbsetup)
  install(TARGETS tbsetup RUNTIME DESTINATION ${CMAKE_INSTALL_BINDIR})
endif()
# The repack program of the packer table, under a name that says what it does.
install(PROGRAMS ${PROJECT_SOURCE_DIR}/docs/repack-zip.sh DESTINATION ${CMAKE_INSTALL_BINDIR}
        RENAME tambrl-repack-zip)

# Found there when they do not lie beside the program (tbsetup.hlp) or in the work directory
# (help.txt, the text the robot sends).
install(FILES ${PROJECT_SOURCE_DIR}/docs/tbsetup.hlp ${PROJECT_SOURCE_DIR}/docs/help.txt
        DESTINATION ${TAMBRL_DATA_DIR})

install(FILES ${PROJECT_SOURCE_DIR}/docs/tambrl.1 ${PROJECT_SOURCE_DIR}/docs/tbsetup.1
        DESTINATION ${CMAKE_INSTALL_MANDIR}/man1)

# The binkd notes when the tree has them (the glob notices when they appear).
file(GLOB TAMBRL_BINKD_DOC CONFIGURE_DEPENDS ${PROJECT_SOURCE_DIR}/docs/binkd.md)
install(FILES ${PROJECT_SOURCE_DIR}/README.md ${PROJECT_SOURCE_DIR}/docs/linux-packers.md ${TAMBRL_BINKD_DOC}
        DESTINATION ${TAMBRL_DOC_DIR})

install(FILES ${PROJECT_SOURCE_DIR}/docs/tambrl.crontab ${PROJECT_SOURCE_DIR}/docs/tambrl.service
              ${PROJECT_SOURCE_DIR}/docs/tambrl.timer
        DESTINATION ${TAMBRL_DOC_DIR}/examples)

# The Debian package, tambrl_<version>_<arch>.deb, installs below /usr whatever the prefix of
# `cmake --install`: the programs find their help files relative to where they lie.
set(CPACK_PACKAGE_NAME tambrl)
set(CPACK_PACKAGE_VENDOR "Tambrelux for Linux")
set(CPACK_PACKAGE_CONTACT "Tambrelux maintainers <tambrl@localhost>")
set(CPACK_PACKAGE_DESCRIPTION_SUMMARY "file echo processor for FidoNet-style networks (TIC files)")
set(CPACK_PACKAGE_DESCRIPTION
    "tambrl takes the TIC control files that arrive with files from a FidoNet
mailer, checks them, places each file in its area with its description,
and forwards it to every linked system. It answers netmail requests to its
robot, hatches local files and cleans up after sent files. tbsetup is its
full-screen setup program. Messages are German; every stored format is the
one of the DOS original.")
set(CPACK_PACKAGE_VERSION ${PROJECT_VERSION})
set(CPACK_PACKAGING_INSTALL_PREFIX /usr)
set(CPACK_DEBIAN_FILE_NAME DEB-DEFAULT)
set(CPACK_DEBIAN_PACKAGE_SECTION net)
set(CPACK_DEBIAN_PACKAGE_PRIORITY optional)
# Depends from the libraries the programs link (libc, libstdc++, libdeflate, ncurses).
set(CPACK_DEBIAN_PACKAGE_SHLIBDEPS ON)
set(CPACK_DEBIAN_PACKAGE_RECOMMENDS "zip, unzip")
set(CPACK_DEBIAN_PACKAGE_SUGGESTS "binkd, arj, p7zip-full, lhasa")
set(CPACK_STRIP_FILES ON)
include(CPack)
