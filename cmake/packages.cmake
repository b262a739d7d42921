# `cmake --build BUILD --target packages` writes both releases into BUILD:
#   orvik_VERSION_ARCH.deb   CPack's DEB generator over the install rules,
#                            in the default, dynamically linked build;
#   ORVIK.ZIP                a FreeDOS package made with Info-ZIP (see
#                            dos_package.cmake), when ORVIK.COM is built:
#                            the 8086 build where Open Watcom was found.
# Every file in them is stamped with ORVIK_RELEASE_EPOCH, so two builds of
# the same sources give the same bytes.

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
if(missing_tools)
  list(JOIN missing_tools " and " tools)
  list(JOIN missing_packages " " to_install)
  set(refusal "The packages need ${tools}: apt install ${to_install}")
  message(STATUS "${refusal}")
  add_custom_target(packages
    COMMAND ${CMAKE_COMMAND} -E echo "${refusal}"
    COMMAND ${CMAKE_COMMAND} -E false
    VERBATIM)
  return()
endif()

set(ORVIK_ZIP ${PROJECT_BINARY_DIR}/ORVIK.ZIP)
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
  # The CPU ORVIK.COM needs, for the package's metadata.
  if(ORVIK_8086)
    set(ORVIK_CPU 8086)
  else()
    set(ORVIK_CPU 386)
  endif()
  # Everything needed to rebuild, for SOURCE\ORVIK\SOURCES.ZIP.
  file(GLOB_RECURSE ORVIK_SOURCES RELATIVE ${PROJECT_SOURCE_DIR} CONFIGURE_DEPENDS
    ${PROJECT_SOURCE_DIR}/src/* ${PROJECT_SOURCE_DIR}/cmake/* ${PROJECT_SOURCE_DIR}/doc/*
    ${PROJECT_SOURCE_DIR}/tests/* ${PROJECT_SOURCE_DIR}/bench/*)
  list(APPEND ORVIK_SOURCES CMakeLists.txt LICENSE README.md test.sh .ci/run)
  list(SORT ORVIK_SOURCES)
  list(TRANSFORM ORVIK_SOURCES PREPEND ${PROJECT_SOURCE_DIR}/ OUTPUT_VARIABLE source_paths)
  string(REPLACE ";" "|" sources_arg "${ORVIK_SOURCES}")
  add_custom_command(
    OUTPUT ${ORVIK_ZIP}
    COMMAND ${CMAKE_COMMAND} -DSOURCE_DIR=${PROJECT_SOURCE_DIR} -DSTAGE=${PROJECT_BINARY_DIR}/dos-package
            -DCOM=${PROJECT_BINARY_DIR}/ORVIK.COM -DZIP=${ORVIK_ZIP}
            -DZIP_PROGRAM=${ORVIK_ZIP_PROGRAM} -DSOURCES=${sources_arg}
            -DPROJECT_VERSION=${PROJECT_VERSION} -DORVIK_RELEASE_DATE=${ORVIK_RELEASE_DATE}
            -DORVIK_RELEASE_EPOCH=${ORVIK_RELEASE_EPOCH} -DORVIK_CPU=${ORVIK_CPU}
            -P ${PROJECT_SOURCE_DIR}/cmake/dos_package.cmake
    DEPENDS orvik_com ${PROJECT_BINARY_DIR}/ORVIK.COM ${source_paths}
    COMMENT "Making ${ORVIK_ZIP}"
    VERBATIM)
  list(APPEND packages ${ORVIK_ZIP})
endif()

add_custom_target(packages DEPENDS ${packages})
