# What `cmake --install` puts in place, and the Debian package CPack makes of
# the same rules: the program, stripped, and its manual page, gzipped; for the
# package alone (component "debian"), the copyright and the changelog that
# Debian expects beside them.
include(GNUInstallDirs)

# CPack builds nothing itself: the packages target depends on what it packs,
# and with the tests in the build that target is part of "all", which CPack
# would otherwise build again from inside itself.
set(CMAKE_SKIP_INSTALL_ALL_DEPENDENCY TRUE)

set(CMAKE_INSTALL_DEFAULT_DIRECTORY_PERMISSIONS
  OWNER_READ OWNER_WRITE OWNER_EXECUTE GROUP_READ GROUP_EXECUTE WORLD_READ WORLD_EXECUTE)

# gzip_file(IN OUT): OUT is IN compressed with gzip -9n, which stores no name
# and no time, so the same text always gives the same bytes.
function(gzip_file in out)
  add_custom_command(
    OUTPUT ${out}
    COMMAND sh -c "gzip -9n < \"$0\" > \"$1\"" ${in} ${out}
    DEPENDS ${in}
    COMMENT "Compressing ${out}"
    VERBATIM)
endfunction()

# The least memory ORVIK.COM needs, to the nearest half KB, as
# least_kb(VAR PROGRAM_BYTES): the program's own code and data, about as the
# linker's map gives them, an empty environment's copy and its NUL, the
# least buffer and the stack's reserve (com_sizes.h). doc_test holds the
# figure to the map's.
function(least_kb var program_bytes)
  math(EXPR halves "(${program_bytes} + 4 + ${ORVIK_SIZE_least_buffered} + ${ORVIK_SIZE_stack_reserve} + 256) / 512")
  math(EXPR whole "${halves} / 2")
  if(halves MATCHES "[13579]$")
    set(${var} ${whole}.5 PARENT_SCOPE)
  else()
    set(${var} ${whole} PARENT_SCOPE)
  endif()
endfunction()
least_kb(ORVIK_LEAST_KB_8086 2364)
least_kb(ORVIK_LEAST_KB_386 2940)

# The DOS manual is the manual of the ORVIK.COM beside it and of the
# package it goes in: ORVIK.ZIP for the 8086 build, ORVIK386.ZIP for the
# g++ build, made where there is no Open Watcom. Its memory figures come
# from com_sizes.h and the least memory above.
if(ORVIK_8086 OR NOT ORVIK_DOS)
  set(ORVIK_CPU 8086)
  set(ORVIK_ZIP_NAME ORVIK.ZIP)
  set(ORVIK_LEAST_KB ${ORVIK_LEAST_KB_8086})
  set(ORVIK_CPU_NEEDS [[
  - An 8086 or 8088 processor, or any later one: the IBM PC and XT and
    their clones will do, with a V20 or V30 as well. A copy of ORVIK made
    for the 386 alone (the package ORVIK386.ZIP) needs a 386 or later, and
    says so on an older processor.]])
else()
  set(ORVIK_CPU 386)
  set(ORVIK_ZIP_NAME ORVIK386.ZIP)
  set(ORVIK_LEAST_KB ${ORVIK_LEAST_KB_386})
  set(ORVIK_CPU_NEEDS [[
  - A 386 or later: this ORVIK.COM is the copy made for the 386 alone, and
    on an 8086, 8088, 186 or 286 it says so and does nothing else. The
    ORVIK.COM of the package ORVIK.ZIP runs on every PC, the IBM PC and XT
    included.]])
endif()
set(ORVIK_LEAST_BUFFER ${ORVIK_SIZE_least_buffered})
math(EXPR ORVIK_MOST_BUFFER_KB "${ORVIK_SIZE_most_buffered} / 1024")
math(EXPR quickest_tenths "(${ORVIK_SIZE_most_buffered} - ${ORVIK_SIZE_least_buffered}) * 10 / 1024")
math(EXPR quickest_whole "${quickest_tenths} / 10")
math(EXPR quickest_tenth "${quickest_tenths} % 10")
set(ORVIK_QUICKEST_KB ${quickest_whole}.${quickest_tenth})

# The documents that name the release get its version and date here.
set(ORVIK_MAN_PAGE ${PROJECT_BINARY_DIR}/orvik.1)
set(ORVIK_TXT ${PROJECT_BINARY_DIR}/ORVIK.TXT)
set(ORVIK_CHANGELOG ${PROJECT_BINARY_DIR}/changelog)
configure_file(doc/orvik.1.in ${ORVIK_MAN_PAGE} @ONLY)
# ORVIK.TXT as DOS reads it, CR LF, the same as the package's copy: every
# line end, those of the texts put in it too.
configure_file(doc/orvik.txt.in ${ORVIK_TXT}.lf @ONLY)
file(READ ${ORVIK_TXT}.lf orvik_txt)
file(CONFIGURE OUTPUT ${ORVIK_TXT} CONTENT "${orvik_txt}" @ONLY NEWLINE_STYLE CRLF)
configure_file(doc/changelog.in ${ORVIK_CHANGELOG} @ONLY)

set(ORVIK_MAN_GZ ${PROJECT_BINARY_DIR}/orvik.1.gz)
set(ORVIK_CHANGELOG_GZ ${PROJECT_BINARY_DIR}/changelog.gz)
gzip_file(${ORVIK_MAN_PAGE} ${ORVIK_MAN_GZ})
gzip_file(${ORVIK_CHANGELOG} ${ORVIK_CHANGELOG_GZ})
add_custom_target(orvik_docs ALL DEPENDS ${ORVIK_MAN_GZ} ${ORVIK_CHANGELOG_GZ})

install(TARGETS orvik RUNTIME DESTINATION ${CMAKE_INSTALL_BINDIR} COMPONENT orvik)
# Symbols and the compiler's .comment are of no use to whoever runs it.
install(CODE "execute_process(COMMAND \"${CMAKE_STRIP}\" --strip-all --remove-section=.comment
  \"\$ENV{DESTDIR}\${CMAKE_INSTALL_PREFIX}/${CMAKE_INSTALL_BINDIR}/orvik\" COMMAND_ERROR_IS_FATAL ANY)"
  COMPONENT orvik)
install(FILES ${ORVIK_MAN_GZ} DESTINATION ${CMAKE_INSTALL_MANDIR}/man1 COMPONENT orvik)

install(FILES doc/copyright ${ORVIK_CHANGELOG_GZ}
  DESTINATION ${CMAKE_INSTALL_DATAROOTDIR}/doc/orvik COMPONENT debian EXCLUDE_FROM_ALL)

set(CPACK_GENERATOR DEB)
set(CPACK_PACKAGE_NAME orvik)
set(CPACK_PACKAGE_VERSION ${PROJECT_VERSION})
set(CPACK_PACKAGE_DESCRIPTION_SUMMARY ${PROJECT_DESCRIPTION})
set(CPACK_PACKAGE_DESCRIPTION [[
ORVIK reads the user-number mapping held in the environment variables
USER1 to USER32 and the file search path held in CPMPATH and PATH, and
writes a short fixed-format report of them. It is a companion for people
who run an old DOS environment; the same source builds ORVIK.COM for DOS.]])
set(CPACK_PACKAGING_INSTALL_PREFIX /usr)
set(CPACK_DEBIAN_PACKAGE_MAINTAINER "ORVIK authors <orvik@example.org>")
set(CPACK_DEBIAN_PACKAGE_SECTION utils)
set(CPACK_DEBIAN_PACKAGE_PRIORITY optional)
set(CPACK_DEBIAN_FILE_NAME DEB-DEFAULT)
# Depends is worked out from the binary by dpkg-shlibdeps, as Debian's own
# builds do.
set(CPACK_DEBIAN_PACKAGE_SHLIBDEPS ON)
execute_process(COMMAND dpkg --print-architecture
  OUTPUT_VARIABLE CPACK_DEBIAN_PACKAGE_ARCHITECTURE OUTPUT_STRIP_TRAILING_WHITESPACE ERROR_QUIET)
if(NOT CPACK_DEBIAN_PACKAGE_ARCHITECTURE)
  set(CPACK_DEBIAN_PACKAGE_ARCHITECTURE ${CMAKE_SYSTEM_PROCESSOR})
endif()
set(CPACK_DEB_COMPONENT_INSTALL ON)
set(CPACK_COMPONENTS_GROUPING ALL_COMPONENTS_IN_ONE)
set(CPACK_COMPONENTS_ALL orvik debian)
set(CPACK_STRIP_FILES OFF)                # done by the install rule above
include(CPack)
