# Makes ORVIK.ZIP, a FreeDOS package, with Info-ZIP (cmake -P):
#   APPINFO/ORVIK.LSM        the package's metadata
#   BIN/ORVIK.COM            the program
#   DOC/ORVIK/ORVIK.TXT      the manual
#   DOC/ORVIK/LICENSE.TXT    the licence
#   SOURCE/ORVIK/SOURCES.ZIP the sources
# Text goes in with CR LF line ends, as DOS reads it. Info-ZIP writes sizes
# and CRC into every local header, which FreeDOS's installer needs (archives
# made through libarchive leave them to a data descriptor), and with -X it
# stores nothing of a file but its name, its data and its time; every time is
# set to the release instant, read as UTC.
#
# Takes SOURCE_DIR, STAGE (a scratch folder), COM, ZIP, ZIP_PROGRAM (Info-ZIP's
# zip), MANUAL (ORVIK.TXT as configured, CR LF), MANIFEST (the list of the sources),
# SOURCES (paths relative to SOURCE_DIR, separated by "|", MANIFEST among them),
# PROJECT_VERSION, ORVIK_RELEASE_DATE, ORVIK_RELEASE_EPOCH and ORVIK_CPU (the
# oldest CPU ORVIK.COM runs on: 8086 or 386).

cmake_minimum_required(VERSION 3.25)

function(crlf_copy from to)
  file(READ ${from} text)
  string(REPLACE "\n" "\r\n" text "${text}")
  file(WRITE ${to} "${text}")
endfunction()

function(run)
  execute_process(COMMAND ${CMAKE_COMMAND} -E env TZ=UTC ${ARGN}
    WORKING_DIRECTORY ${cwd} COMMAND_ERROR_IS_FATAL ANY)
endfunction()

file(REMOVE_RECURSE ${STAGE})
set(package ${STAGE}/package)
set(sources ${STAGE}/sources)
file(MAKE_DIRECTORY ${package}/APPINFO ${package}/BIN ${package}/DOC/ORVIK ${package}/SOURCE/ORVIK)

configure_file(${SOURCE_DIR}/doc/orvik.lsm.in ${package}/APPINFO/ORVIK.LSM @ONLY NEWLINE_STYLE CRLF)
file(COPY_FILE ${MANUAL} ${package}/DOC/ORVIK/ORVIK.TXT)   # configured with CR LF
crlf_copy(${SOURCE_DIR}/LICENSE ${package}/DOC/ORVIK/LICENSE.TXT)
file(COPY_FILE ${COM} ${package}/BIN/ORVIK.COM)

# The sources keep their names and their Unix line ends: they build on Linux.
# Modes are set here, not taken from the checkout, whose umask may differ.
string(REPLACE "|" ";" SOURCES "${SOURCES}")
foreach(source IN LISTS SOURCES)
  get_filename_component(dir ${sources}/${source} DIRECTORY)
  file(MAKE_DIRECTORY ${dir})
  if(source STREQUAL "MANIFEST")
    file(COPY_FILE ${MANIFEST} ${sources}/${source})
  else()
    file(COPY_FILE ${SOURCE_DIR}/${source} ${sources}/${source})
  endif()
  if(source MATCHES "\\.sh$|^\\.ci/run$")
    file(CHMOD ${sources}/${source} PERMISSIONS OWNER_READ OWNER_WRITE OWNER_EXECUTE
         GROUP_READ GROUP_EXECUTE WORLD_READ WORLD_EXECUTE)
  else()
    file(CHMOD ${sources}/${source} PERMISSIONS OWNER_READ OWNER_WRITE GROUP_READ WORLD_READ)
  endif()
endforeach()
set(cwd ${sources})
run(touch -d @${ORVIK_RELEASE_EPOCH} ${SOURCES})
run(${ZIP_PROGRAM} -q -9 -X -D ${package}/SOURCE/ORVIK/SOURCES.ZIP ${SOURCES})

set(entries APPINFO APPINFO/ORVIK.LSM BIN BIN/ORVIK.COM DOC DOC/ORVIK DOC/ORVIK/LICENSE.TXT
  DOC/ORVIK/ORVIK.TXT SOURCE SOURCE/ORVIK SOURCE/ORVIK/SOURCES.ZIP)
set(cwd ${package})
run(touch -d @${ORVIK_RELEASE_EPOCH} ${entries})
file(REMOVE ${ZIP})
run(${ZIP_PROGRAM} -q -9 -k -X ${ZIP} ${entries})
