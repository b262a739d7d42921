# `cmake --build BUILD --target packages` writes both releases into BUILD:
#   orvik_VERSION_ARCH.deb   CPack's DEB generator over the install rules,
#                            in the default, dynamically linked build;
#   ORVIK.ZIP                a FreeDOS package made with Info-ZIP (see
#                            dos_package.cmake), of the 8086 ORVIK.COM,
#                            where Open Watcom was found; ORVIK386.ZIP, of
#                            the g++ one, where it was not.
# Every file in them is stamped with ORVIK_RELEASE_EPOCH, so two builds of
# the same sources give the same bytes.

# The sources for SOURCE\ORVIK\SOURCES.ZIP: the files git tracks, in a
# checkout, so that nothing else lying in the tree (an editor's backup, a
# stray build product) ships. The list goes with them as MANIFEST, and an
# unpacked SOURCES.ZIP, which has no git, takes the same list from there.
# ORVIK_SOURCES is left empty where there is neither.
set(ORVIK_SOURCES)
set(ORVIK_MANIFEST ${PROJECT_BINARY_DIR}/MANIFEST)
execute_process(COMMAND git -C ${PROJECT_SOURCE_DIR} rev-parse --show-toplevel
  OUTPUT_VARIABLE top OUTPUT_STRIP_TRAILING_WHITESPACE RESULT_VARIABLE git_result ERROR_QUIET)
file(REAL_PATH "${PROJECT_SOURCE_DIR}" source_dir)
if(git_result EQUAL 0)
  file(REAL_PATH "${top}" top)
endif()
if(git_result EQUAL 0 AND top STREQUAL source_dir)
  execute_process(COMMAND git -C ${PROJECT_SOURCE_DIR} ls-files
    OUTPUT_VARIABLE tracked COMMAND_ERROR_IS_FATAL ANY)
  string(REPLACE "\n" ";" ORVIK_SOURCES "${tracked}")
  list(APPEND ORVIK_SOURCES MANIFEST)
  # What git tracks changes with its index: configure again then.
  execute_process(COMMAND git -C ${PROJECT_SOURCE_DIR} rev-parse --path-format=absolute
                          --git-path index
    OUTPUT_VARIABLE index OUTPUT_STRIP_TRAILING_WHITESPACE)
  set_property(DIRECTORY APPEND PROPERTY CMAKE_CONFIGURE_DEPENDS ${index})
elseif(EXISTS ${PROJECT_SOURCE_DIR}/MANIFEST)
  file(STRINGS ${PROJECT_SOURCE_DIR}/MANIFEST ORVIK_SOURCES)
  set_property(DIRECTORY APPEND PROPERTY CMAKE_CONFIGURE_DEPENDS ${PROJECT_SOURCE_DIR}/MANIFEST)
endif()
list(REMOVE_ITEM ORVIK_SOURCES "")
list(REMOVE_DUPLICATES ORVIK_SOURCES)
list(SORT ORVIK_SOURCES)

# What the packages need beyond g++ and CMake: Info-ZIP for ORVIK.ZIP and
# dpkg-shlibdeps for the Depends of a dynamically linked orvik. Without
# them configure says in one line what to install, and the packages target
# stops with that line instead of failing somewhere inside.
set(missing_tools)
set(missing_packages)
if(ORVIK_COM)
  find_program(ORVIK_ZIP_PROGRAM zip)
  if(NOT ORVIK_ZIP_PROGRAM)
    list(APPEND missing_tools zip)
    list(APPEND missing_packages zip)
  endif()
endif()
if(NOT ORVIK_STATIC)
  find_program(ORVIK_SHLIBDEPS_PROGRAM dpkg-shlibdeps)
  if(NOT ORVIK_SHLIBDEPS_PROGRAM)
    list(APPEND missing_tools dpkg-shlibdeps)
    list(APPEND missing_packages dpkg-dev)
  endif()
endif()
set(refusal)
if(missing_tools)
  list(JOIN missing_tools " and " tools)
  list(JOIN missing_packages " " to_install)
  set(refusal "The packages need ${tools}: apt install ${to_install}")
elseif(ORVIK_COM AND NOT ORVIK_SOURCES)
  set(refusal "The DOS package needs the list of its sources: a git checkout, or the MANIFEST of SOURCES.ZIP")
endif()
if(refusal)
  message(STATUS "${refusal}")
  add_custom_target(packages
    COMMAND ${CMAKE_COMMAND} -E echo "${refusal}"
    COMMAND ${CMAKE_COMMAND} -E false
    VERBATIM)
  return()
endif()

set(ORVIK_ZIP ${PROJECT_BINARY_DIR}/${ORVIK_ZIP_NAME})
set(packages)

# Debian wants programs linked dynamically (lintian rejects a static one), so
# the .deb carries the default build's orvik.
if(ORVIK_STATIC)
  message(STATUS "orvik is linked statically: the packages target makes no .deb, which carries the default, dynamic orvik")
else()
  set(ORVIK_DEB ${PROJECT_BINARY_DIR}/orvik_${PROJECT_VERSION}_${CPACK_DEBIAN_PACKAGE_ARCHITECTURE}.deb)
  add_custom_command(
    OUTPUT ${ORVIK_DEB}
    COMMAND ${CMAKE_COMMAND} -E env SOURCE_DATE_EPOCH=${ORVIK_RELEASE_EPOCH}
            ${CMAKE_CPACK_COMMAND} -G DEB --config ${PROJECT_BINARY_DIR}/CPackConfig.cmake
    DEPENDS orvik ${ORVIK_MAN_GZ} ${ORVIK_CHANGELOG_GZ} ${PROJECT_SOURCE_DIR}/doc/copyright
    WORKING_DIRECTORY ${PROJECT_BINARY_DIR}
    COMMENT "Making ${ORVIK_DEB}"
    VERBATIM)
  list(APPEND packages ${ORVIK_DEB})
endif()

if(ORVIK_COM)
  list(JOIN ORVIK_SOURCES "\n" manifest)
  file(CONFIGURE OUTPUT ${ORVIK_MANIFEST} CONTENT "${manifest}\n" @ONLY)
  set(source_files ${ORVIK_SOURCES})
  list(REMOVE_ITEM source_files MANIFEST)
  list(TRANSFORM source_files PREPEND ${PROJECT_SOURCE_DIR}/ OUTPUT_VARIABLE source_paths)
  string(REPLACE ";" "|" sources_arg "${ORVIK_SOURCES}")
  add_custom_command(
    OUTPUT ${ORVIK_ZIP}
    COMMAND ${CMAKE_COMMAND} -DSOURCE_DIR=${PROJECT_SOURCE_DIR} -DSTAGE=${PROJECT_BINARY_DIR}/dos-package
            -DCOM=${PROJECT_BINARY_DIR}/ORVIK.COM -DZIP=${ORVIK_ZIP} -DMANUAL=${ORVIK_TXT}
            -DMANIFEST=${ORVIK_MANIFEST}
            -DZIP_PROGRAM=${ORVIK_ZIP_PROGRAM} -DSOURCES=${sources_arg}
            -DPROJECT_VERSION=${PROJECT_VERSION} -DORVIK_RELEASE_DATE=${ORVIK_RELEASE_DATE}
            -DORVIK_RELEASE_EPOCH=${ORVIK_RELEASE_EPOCH} -DORVIK_CPU=${ORVIK_CPU}
            -P ${PROJECT_SOURCE_DIR}/cmake/dos_package.cmake
    DEPENDS orvik_com ${PROJECT_BINARY_DIR}/ORVIK.COM ${ORVIK_TXT} ${ORVIK_MANIFEST}
            ${source_paths}
    COMMENT "Making ${ORVIK_ZIP}"
    VERBATIM)
  list(APPEND packages ${ORVIK_ZIP})
endif()

# What the target leaves out, and why, said each time it runs.
set(left_out)
if(ORVIK_STATIC)
  list(APPEND left_out COMMAND ${CMAKE_COMMAND} -E echo
       "packages: no .deb: orvik is linked statically here (ORVIK_STATIC), and the .deb carries the dynamic one")
endif()
if(NOT ORVIK_COM)
  list(APPEND left_out COMMAND ${CMAKE_COMMAND} -E echo
       "packages: no DOS package: no ORVIK.COM is built here (it needs NASM: apt install nasm)")
elseif(NOT ORVIK_8086)
  list(APPEND left_out COMMAND ${CMAKE_COMMAND} -E echo
       "packages: ${ORVIK_ZIP_NAME}, of the g++ ORVIK.COM for a 386, and no ORVIK.ZIP: that needs Open Watcom (doc/building.md)")
endif()
add_custom_target(packages ${left_out} DEPENDS ${packages} VERBATIM)
