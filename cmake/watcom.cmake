# ORVIK.COM for the 8086, built with Open Watcom v2: its 16-bit C++ compiler
# wpp and the linker wlink, from a tree laid out as an Open Watcom release
# is (binl64/, h/). WATCOM names it, as Open Watcom's own setup does, or
# -DORVIK_WATCOM=DIR. Nothing of Open Watcom's own library is linked:
# machine.asm, assembled by NASM, is the start-up and the machine side.
#
# The flags, each for a reason: -0 8086 instructions only; -ms the small
# model, which with one group makes a .COM; -os size first, with -oe=5 the
# smallest functions inlined (the smaller file), -ol loops optimised (both
# quicker on an 8088 and smaller); -s no stack
# checks (they call the library); -zl -zls no library references; -zm a
# segment a function, so that wlink drops what nothing calls; -zp1 no
# padding between the texts; -w4 -we every warning, as an error.

# WATCOM, whenever it is set, names the tree for this configure, even in a
# folder configured before without it; set to nothing (WATCOM= cmake ...),
# it goes back to the g++ build. Without WATCOM in the environment, the
# folder keeps what it had, as CMake keeps any setting.
set(ORVIK_WATCOM "" CACHE PATH "An Open Watcom v2 tree with binl64/wpp, binl64/wlink and h/")
set(watcom_from "ORVIK_WATCOM")
if(DEFINED ENV{WATCOM})
  set(ORVIK_WATCOM "$ENV{WATCOM}" CACHE PATH "" FORCE)
  set(watcom_from "WATCOM")
endif()

# A tree that is named but is no Open Watcom stops configure: whoever named
# it asked for the 8086 build, and must not get the g++ one unawares.
set(ORVIK_8086 OFF)
if(ORVIK_WATCOM AND NOT (EXISTS ${ORVIK_WATCOM}/binl64/wpp AND EXISTS ${ORVIK_WATCOM}/binl64/wlink
                         AND EXISTS ${ORVIK_WATCOM}/h/stdarg.h))
  message(FATAL_ERROR "${watcom_from} names ${ORVIK_WATCOM}, which holds no Open Watcom (it needs "
          "binl64/wpp, binl64/wlink and h/): name an Open Watcom tree, or set ${watcom_from} to nothing "
          "for the g++ build (doc/building.md)")
endif()
if(NOT ORVIK_NASM)
  # The NASM line has said it: no ORVIK.COM at all.
elseif(ORVIK_WATCOM)
  set(ORVIK_8086 ON)
  message(STATUS "Open Watcom at ${ORVIK_WATCOM}, from ${watcom_from}: ORVIK.COM is the 8086 build, ORVIK386.COM the g++ build")
else()
  message(STATUS "No Open Watcom (WATCOM or -DORVIK_WATCOM=DIR naming a tree with binl64/wpp and wlink): ORVIK.COM is built with g++ and needs a 386")
endif()

# ORVIK.COM is made by one rule or the other; a file the other one left
# could look up to date to make, so a change of build starts it afresh.
if(DEFINED ORVIK_BUILT_8086 AND NOT ORVIK_BUILT_8086 STREQUAL ORVIK_8086)
  file(REMOVE ${PROJECT_BINARY_DIR}/ORVIK.COM ${PROJECT_BINARY_DIR}/ORVIK386.COM)
endif()
set(ORVIK_BUILT_8086 ${ORVIK_8086} CACHE INTERNAL "Whether ORVIK.COM was last the 8086 build")

set(ORVIK_WATCOM_FLAGS -zq -bt=dos -0 -ms -os -oe=5 -ol -s -zl -zls -zm -zp1 -w4 -we
  -i=${PROJECT_SOURCE_DIR}/src -i=${PROJECT_SOURCE_DIR}/src/dos -i=${ORVIK_WATCOM}/h)

# add_watcom_com(TARGET NAME.COM START FILE.asm SOURCES SOURCE...): the
# start-up and machine side first, assembled by NASM, then the C++ sources,
# paths relative to the project root. The build prints the program's size;
# NAME.map is wlink's map.
function(add_watcom_com target program)
  cmake_parse_arguments(PARSE_ARGV 2 COM "" "START" "SOURCES")
  set(folder ${CMAKE_CURRENT_BINARY_DIR}/${program}.w)
  file(MAKE_DIRECTORY ${folder})
  file(GLOB headers ${PROJECT_SOURCE_DIR}/src/*.h ${PROJECT_SOURCE_DIR}/src/dos/*.h)
  set(start ${folder}/start.obj)
  add_custom_command(
    OUTPUT ${start}
    COMMAND ${ORVIK_NASM} -f obj -DWATCOM ${ORVIK_NASM_FLAGS} ${PROJECT_SOURCE_DIR}/${COM_START} -o ${start}
    DEPENDS ${PROJECT_SOURCE_DIR}/${COM_START} ${ORVIK_NASM_INCLUDES}
    COMMENT "Assembling ${COM_START} for DOS"
    VERBATIM)
  set(objects ${start})
  foreach(source IN LISTS COM_SOURCES)
    get_filename_component(stem ${source} NAME_WE)
    set(object ${folder}/${stem}.obj)
    add_custom_command(
      OUTPUT ${object}
      COMMAND ${ORVIK_WATCOM}/binl64/wpp ${ORVIK_WATCOM_FLAGS} ${PROJECT_SOURCE_DIR}/${source} -fo=${object}
      DEPENDS ${PROJECT_SOURCE_DIR}/${source} ${headers}
      COMMENT "Compiling ${source} for DOS with Open Watcom"
      VERBATIM)
    list(APPEND objects ${object})
  endforeach()
  list(JOIN objects "," files)
  get_filename_component(stem ${program} NAME_WE)
  add_custom_command(
    OUTPUT ${CMAKE_CURRENT_BINARY_DIR}/${program} ${CMAKE_CURRENT_BINARY_DIR}/${stem}.map
    COMMAND ${ORVIK_WATCOM}/binl64/wlink option quiet format dos com option nodefaultlibs
            option eliminate option statics option map=${CMAKE_CURRENT_BINARY_DIR}/${stem}.map
            name ${CMAKE_CURRENT_BINARY_DIR}/${program} file ${files}
    COMMAND ${CMAKE_COMMAND} -DFILE=${CMAKE_CURRENT_BINARY_DIR}/${program}
            -P ${PROJECT_SOURCE_DIR}/cmake/com_size.cmake
    DEPENDS ${objects}
    COMMENT "Linking ${program} with Open Watcom"
    VERBATIM)
  add_custom_target(${target} ALL DEPENDS ${CMAKE_CURRENT_BINARY_DIR}/${program})
endfunction()
