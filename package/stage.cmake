# Run by CPack: lays the package's files out under its prefix, /usr.
#   lib/kestrum/   the ship folder: the programs, every libkestrum-*.so module (by
#                  pattern, so that new modules come along), Kestrum.ini, readme.txt,
#                  icons/. The installer, named install, stays off the PATH, where
#                  it would hide the system's own install.
#   bin/kestrum    a link to the program
#   lib/systemd/user/kestrum-follow.service   the follower's user unit, not enabled
#   share/kestrum/kestrum-follow.desktop      its autostart entry, for a user to copy:
#                  in /etc/xdg/autostart it would start for everyone, unasked
set(dist ${CPACK_KESTRUM_DIST_DIR})
set(source ${CPACK_KESTRUM_PACKAGE_SOURCE_DIR})
set(built ${CPACK_KESTRUM_PACKAGE_BINARY_DIR})
# CPack stages into $DESTDIR; every path below is spelt out with it, links included.
set(prefix $ENV{DESTDIR}${CPACK_PACKAGING_INSTALL_PREFIX})
set(ENV{DESTDIR} "")
if(NOT CPACK_PACKAGING_INSTALL_PREFIX OR NOT IS_ABSOLUTE "${prefix}")
  message(FATAL_ERROR "stage.cmake runs under CPack only")
endif()
set(lib ${prefix}/lib/kestrum)
set(share ${prefix}/share)
set(readable OWNER_READ OWNER_WRITE GROUP_READ WORLD_READ)
set(runnable ${readable} OWNER_EXECUTE GROUP_EXECUTE WORLD_EXECUTE)

file(INSTALL ${dist}/Kestrum ${dist}/install ${dist}/kestrum-follow DESTINATION ${lib} FILE_PERMISSIONS ${runnable})
file(INSTALL ${dist}/ DESTINATION ${lib} FILE_PERMISSIONS ${readable}
     FILES_MATCHING PATTERN "libkestrum-*.so" PATTERN "Kestrum.ini" PATTERN "readme.txt" PATTERN "*.svg")
file(INSTALL ${dist}/icons/ DESTINATION ${share}/icons/hicolor/scalable/apps FILE_PERMISSIONS ${readable}
     FILES_MATCHING PATTERN "kestrum-*.svg")

file(MAKE_DIRECTORY ${prefix}/bin ${share}/bash-completion/completions)
file(CREATE_LINK ../lib/kestrum/Kestrum ${prefix}/bin/kestrum SYMBOLIC)
file(INSTALL ${source}/kestrum.bash-completion DESTINATION ${share}/bash-completion/completions
     FILE_PERMISSIONS ${readable} RENAME kestrum)
# Completion is loaded by the command's name, and the program runs as Kestrum too.
file(CREATE_LINK kestrum ${share}/bash-completion/completions/Kestrum SYMBOLIC)

file(INSTALL ${source}/kestrum-follow.service DESTINATION ${prefix}/lib/systemd/user FILE_PERMISSIONS ${readable})
file(INSTALL ${source}/kestrum-follow.desktop DESTINATION ${share}/kestrum FILE_PERMISSIONS ${readable})
file(INSTALL ${source}/org.kestrum.Kestrum.desktop DESTINATION ${share}/applications FILE_PERMISSIONS ${readable})
file(INSTALL ${source}/org.kestrum.Kestrum.metainfo.xml DESTINATION ${share}/metainfo FILE_PERMISSIONS ${readable})
file(INSTALL ${built}/kestrum.1.gz DESTINATION ${share}/man/man1 FILE_PERMISSIONS ${readable})
file(INSTALL ${built}/changelog.gz ${source}/copyright DESTINATION ${share}/doc/kestrum FILE_PERMISSIONS ${readable})
