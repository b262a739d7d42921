# DOS .COM programs, built with the machine's own g++ in 16-bit freestanding
# mode and GNU ld with src/dos.ld. The flags are fixed here on purpose: none of
# the host build's (build type, sanitizers, static linking) may reach them.

find_program(ORVIK_DOS_CXX NAMES g++ REQUIRED)
find_program(ORVIK_DOS_LD NAMES ld.bfd ld REQUIRED)

set(ORVIK_DOS_FLAGS
  -std=c++17 -m16 -march=i386 -Os -fno-pie -fno-pic -ffreestanding
  -fno-exceptions -fno-rtti -fno-asynchronous-unwind-tables -fno-unwind-tables
  -fno-stack-protector -fno-threadsafe-statics -fcf-protection=none
  -mgeneral-regs-only -mpreferred-stack-boundary=2 -mregparm=3
  -fomit-frame-pointer -malign-data=abi -ffunction-sections -fdata-sections
  -Wa,--fatal-warnings ${ORVIK_WARNINGS}
  -I${PROJECT_SOURCE_DIR}/src)

# add_com(TARGET NAME.COM [MAX_SIZE BYTES] SOURCES SOURCE...), with the SOURCE
# paths relative to the project root. The build prints the program's size.
function(add_com target program)
  cmake_parse_arguments(PARSE_ARGV 2 COM "" "MAX_SIZE" "SOURCES")
  if(NOT COM_MAX_SIZE)
    set(COM_MAX_SIZE 65280)   # all a .COM can be
  endif()
  set(objects)
  file(MAKE_DIRECTORY ${CMAKE_CURRENT_BINARY_DIR}/${program}.d)
  foreach(source IN LISTS COM_SOURCES)
    get_filename_component(stem ${source} NAME_WE)
    set(object ${CMAKE_CURRENT_BINARY_DIR}/${program}.d/${stem}.o)
    add_custom_command(
      OUTPUT ${object}
      COMMAND ${ORVIK_DOS_CXX} ${ORVIK_DOS_FLAGS} -MD -MF ${object}.d
              -c ${PROJECT_SOURCE_DIR}/${source} -o ${object}
      DEPENDS ${PROJECT_SOURCE_DIR}/${source}
      DEPFILE ${object}.d
      COMMENT "Compiling ${source} for DOS"
      VERBATIM)
    list(APPEND objects ${object})
  endforeach()
  add_custom_command(
    OUTPUT ${CMAKE_CURRENT_BINARY_DIR}/${program}
    COMMAND ${ORVIK_DOS_LD} -m elf_i386 -T ${PROJECT_SOURCE_DIR}/src/dos.ld --gc-sections
            -o ${CMAKE_CURRENT_BINARY_DIR}/${program} ${objects}
    COMMAND ${CMAKE_COMMAND} -DFILE=${CMAKE_CURRENT_BINARY_DIR}/${program} -DLIMIT=${COM_MAX_SIZE}
            -P ${PROJECT_SOURCE_DIR}/cmake/com_size.cmake
    DEPENDS ${objects} ${PROJECT_SOURCE_DIR}/src/dos.ld
    COMMENT "Linking ${program}"
    VERBATIM)
  add_custom_target(${target} ALL DEPENDS ${CMAKE_CURRENT_BINARY_DIR}/${program})
endfunction()
