# DOS .COM programs, built with g++ in 16-bit freestanding mode and linked by
# GNU ld with src/dos/gcc.ld. The flags are fixed here on purpose: none of the
# host build's (build type, sanitizers, static linking) may reach them.
#
# ORVIK_DOS_CXX names the compiler; the machine's own g++ serves on x86. Where
# it cannot make 16-bit x86 code (an arm64 machine, say), ORVIK_DOS is OFF and
# only the Linux program is built; Debian's g++-i686-linux-gnu is one that can.

find_program(ORVIK_DOS_CXX NAMES g++ DOC "A g++ that can make 16-bit x86 code (-m16)")

# Link-time optimization lets the small layers inline across files, which
# makes the .COM smaller. Forward propagation, shrink-wrapping, if-
# conversion, jump threading, tail merging, code hoisting and the dominator
# optimizations make longer code here, where every 32-bit operation carries
# a prefix: the g++ ORVIK.COM is smaller without them (size_ORVIK386 holds
# it to its most).
set(ORVIK_DOS_FLAGS
  -std=c++17 -m16 -march=i386 -Oz -flto -fno-tree-forwprop -fno-shrink-wrap
  -fno-if-conversion -fno-tree-dominator-opts -fno-thread-jumps -fno-tree-tail-merge
  -fno-code-hoisting
  -fno-pie -fno-pic -ffreestanding
  -fno-exceptions -fno-rtti -fno-asynchronous-unwind-tables -fno-unwind-tables
  -fno-stack-protector -fno-threadsafe-statics -fcf-protection=none
  -mgeneral-regs-only -mpreferred-stack-boundary=2 -mregparm=3
  -fomit-frame-pointer -malign-data=abi -ffunction-sections -fdata-sections
  -Wa,--fatal-warnings ${ORVIK_WARNINGS}
  -I${PROJECT_SOURCE_DIR}/src -I${PROJECT_SOURCE_DIR}/src/dos)

# The machine side is one NASM source for both builds (src/dos/machine.asm).
find_program(ORVIK_NASM nasm DOC "NASM, the assembler of ORVIK.COM's machine side")

set(ORVIK_DOS OFF)
if(NOT ORVIK_NASM)
  message(STATUS "No NASM (apt install nasm): no ORVIK.COM is built")
elseif(ORVIK_DOS_CXX)
  set(probe ${CMAKE_CURRENT_BINARY_DIR}/CMakeFiles/dos_probe.cpp)
  file(WRITE ${probe} "int main() { return 0; }\n")
  execute_process(
    COMMAND ${ORVIK_DOS_CXX} ${ORVIK_DOS_FLAGS} -nostdlib -static -no-pie -fuse-ld=bfd
            -Wl,-m,elf_i386 -Wl,-e,main -o ${probe}.bin ${probe}
    RESULT_VARIABLE probe_result OUTPUT_QUIET ERROR_QUIET)
  if(probe_result EQUAL 0)
    set(ORVIK_DOS ON)
  endif()
endif()
if(ORVIK_NASM AND NOT ORVIK_DOS)
  message(STATUS "No compiler for 16-bit x86 code (ORVIK_DOS_CXX=${ORVIK_DOS_CXX}): no g++ build of ORVIK.COM")
endif()
# The sizes ORVIK.COM is built to, stated once in com_sizes.h, as
# ORVIK_SIZE_<name>: the tests' size limits and the manuals take them from
# here.
set(ORVIK_COM_SIZES ${PROJECT_SOURCE_DIR}/src/dos/com_sizes.h)
file(STRINGS ${ORVIK_COM_SIZES} com_sizes)
foreach(line IN LISTS com_sizes)
  if(NOT line MATCHES "^COM_SIZE\\(([a-z_0-9]+), ([0-9]+)\\)$")
    message(FATAL_ERROR "${ORVIK_COM_SIZES}: not a COM_SIZE(name, value) line: ${line}")
  endif()
  set(ORVIK_SIZE_${CMAKE_MATCH_1} ${CMAKE_MATCH_2})
endforeach()
set_property(DIRECTORY APPEND PROPERTY CMAKE_CONFIGURE_DEPENDS ${ORVIK_COM_SIZES})

# machine.asm includes text_kinds.h and com_sizes.h, which machine.h includes too.
set(ORVIK_NASM_FLAGS -w+all -w+error -I${PROJECT_SOURCE_DIR}/src/dos/)
set(ORVIK_NASM_INCLUDES ${PROJECT_SOURCE_DIR}/src/dos/text_kinds.h ${PROJECT_SOURCE_DIR}/src/dos/com_sizes.h)

# add_com(TARGET NAME.COM SOURCES SOURCE...), with the SOURCE paths relative
# to the project root: C++ sources, and machine.asm, which NASM assembles.
# The build prints the program's size; NAME.map is GNU ld's map.
function(add_com target program)
  cmake_parse_arguments(PARSE_ARGV 2 COM "" "" "SOURCES")
  set(objects)
  file(MAKE_DIRECTORY ${CMAKE_CURRENT_BINARY_DIR}/${program}.d)
  foreach(source IN LISTS COM_SOURCES)
    get_filename_component(stem ${source} NAME_WE)
    set(object ${CMAKE_CURRENT_BINARY_DIR}/${program}.d/${stem}.o)
    if(source MATCHES "\\.asm$")
      add_custom_command(
        OUTPUT ${object}
        COMMAND ${ORVIK_NASM} -f elf32 ${ORVIK_NASM_FLAGS} ${PROJECT_SOURCE_DIR}/${source} -o ${object}
        DEPENDS ${PROJECT_SOURCE_DIR}/${source} ${ORVIK_NASM_INCLUDES}
        COMMENT "Assembling ${source} for DOS"
        VERBATIM)
      list(APPEND objects ${object})
      continue()
    endif()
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
  # The start-up code calls main from assembly, where the optimizer cannot
  # see it: --undefined keeps it.
  get_filename_component(stem ${program} NAME_WE)
  add_custom_command(
    OUTPUT ${CMAKE_CURRENT_BINARY_DIR}/${program} ${CMAKE_CURRENT_BINARY_DIR}/${stem}.map
    COMMAND ${ORVIK_DOS_CXX} ${ORVIK_DOS_FLAGS} -nostdlib -static -no-pie -fuse-ld=bfd
            -Wl,-m,elf_i386 -Wl,-T,${PROJECT_SOURCE_DIR}/src/dos/gcc.ld -Wl,--gc-sections
            -Wl,--undefined=main -Wl,-Map=${CMAKE_CURRENT_BINARY_DIR}/${stem}.map
            -o ${CMAKE_CURRENT_BINARY_DIR}/${program} ${objects}
    COMMAND ${CMAKE_COMMAND} -DFILE=${CMAKE_CURRENT_BINARY_DIR}/${program}
            -P ${PROJECT_SOURCE_DIR}/cmake/com_size.cmake
    DEPENDS ${objects} ${PROJECT_SOURCE_DIR}/src/dos/gcc.ld
    COMMENT "Linking ${program}"
    VERBATIM)
  add_custom_target(${target} ALL DEPENDS ${CMAKE_CURRENT_BINARY_DIR}/${program})
endfunction()
