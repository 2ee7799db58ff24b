# The DOS programs: the freestanding core and src/pc/dos/ compiled by clang
# for 16-bit real mode (386 or later), linked by GNU ld with our own script
# into an MZ executable of the small model. The host compiler builds
# everything else, so these are custom commands rather than CMake targets of
# their own language.

find_program(KDX_DOS_CXX NAMES clang++ clang++-14)
find_program(KDX_DOS_LD NAMES ld.bfd ld)
find_program(KDX_DOS_OBJCOPY NAMES objcopy)

if(NOT KDX_DOS_CXX OR NOT KDX_DOS_LD OR NOT KDX_DOS_OBJCOPY)
  message(STATUS "DOS program: not built (needs clang++, GNU ld and objcopy)")
  return()
endif()

execute_process(COMMAND ${KDX_DOS_CXX} -print-resource-dir
                OUTPUT_VARIABLE kdx_dos_resource_dir OUTPUT_STRIP_TRAILING_WHITESPACE)

set(KDX_DOS_FLAGS
    --target=i386-unknown-none -m16 -march=i386 -mregparm=3 -std=c++20 -ffreestanding
    -fno-exceptions -fno-rtti -Oz -fno-asynchronous-unwind-tables -fno-pic -fno-stack-protector
    -ffunction-sections -fdata-sections -Wall -Wextra -Werror -nostdinc
    -isystem ${kdx_dos_resource_dir}/include -I${PROJECT_SOURCE_DIR}/src)

# The files on the hot paths are built for speed, the rest for size: each
# file of this list is one of them, and what it does on every key or line
# is said beside it.
set(KDX_DOS_FAST_SOURCES
    src/editor/text_file.cpp     # reading and writing KDX.CFG's lines
    src/editor/viewer_table.cpp  # a line into its record, a record into its line
    src/editor/console.cpp       # the title, headings and key line of every pass
    src/services/record_sort.cpp # the sort, and its check, on every pass
    src/toolkit/screen_cells.cpp # composing the screen and showing what changed
    src/toolkit/pick_list.cpp    # the list's window on every key
    src/toolkit/frame.cpp        # the frame of every pass
    src/pc/dos/machine.cpp)      # far memory, the block copies and fills

set(KDX_DOS_CORE_SOURCES
    ${kdx_editor_sources} ${kdx_toolkit_sources} ${kdx_services_sources}
    src/pc/dos/file_support.cpp src/pc/dos/machine.cpp)

# Every DOS object and program lands in the top build directory, whichever
# CMakeLists.txt defines it: objects in dos/, programs beside the host's.
set(KDX_DOS_BINARY_DIR ${PROJECT_BINARY_DIR})
file(MAKE_DIRECTORY ${KDX_DOS_BINARY_DIR}/dos)

# The object file of `source`, in `variable`.
function(kdx_dos_object variable source)
  string(MAKE_C_IDENTIFIER "${source}" stem)
  set(${variable} ${KDX_DOS_BINARY_DIR}/dos/${stem}.o PARENT_SCOPE)
endfunction()

# kdx_dos_compile(TARGET SOURCES...): one object per source (a path from the
# project's root), each compiled once for every DOS program that links it;
# TARGET builds them. Every program defined afterwards waits for TARGET.
function(kdx_dos_compile target)
  set(objects)
  foreach(source ${ARGN})
    kdx_dos_object(object ${source})
    set(optimise)
    if(source IN_LIST KDX_DOS_FAST_SOURCES)
      set(optimise -O2)
    endif()
    add_custom_command(
      OUTPUT ${object}
      COMMAND ${KDX_DOS_CXX} ${KDX_DOS_FLAGS} ${optimise} -MD -MF ${object}.d -c
              ${PROJECT_SOURCE_DIR}/${source} -o ${object}
      DEPENDS ${PROJECT_SOURCE_DIR}/${source}
      DEPFILE ${object}.d
      COMMENT "DOS: compiling ${source}"
      VERBATIM)
    list(APPEND objects ${object})
  endforeach()
  add_custom_target(${target} DEPENDS ${objects})
  set_property(GLOBAL APPEND PROPERTY KDX_DOS_OBJECT_TARGETS ${target})
endfunction()

# kdx_dos_program(NAME FILE SOURCES... [WRAP SYMBOLS...]): links the objects
# of the sources with start.S into FILE in the top build directory; NAME
# builds it. Each of the WRAP symbols is linked with ld's --wrap, so that
# calls to it reach __wrap_SYMBOL, which reaches the routine itself as
# __real_SYMBOL.
function(kdx_dos_program name file)
  cmake_parse_arguments(PARSE_ARGV 2 program "" "" "WRAP")
  set(wraps)
  foreach(symbol ${program_WRAP})
    list(APPEND wraps --wrap=${symbol})
  endforeach()
  set(objects)
  foreach(source src/pc/dos/start.S ${program_UNPARSED_ARGUMENTS})
    kdx_dos_object(object ${source})
    list(APPEND objects ${object})
  endforeach()
  set(elf ${KDX_DOS_BINARY_DIR}/dos/${name}.elf)
  set(script ${PROJECT_SOURCE_DIR}/src/pc/dos/exe.ld)
  add_custom_command(
    OUTPUT ${KDX_DOS_BINARY_DIR}/${file}
    COMMAND ${KDX_DOS_LD} -m elf_i386 ${wraps} -T ${script} --gc-sections --no-warn-rwx-segments
            -z noexecstack -Map ${elf}.map -o ${elf} ${objects}
    COMMAND ${KDX_DOS_OBJCOPY} -O binary ${elf} ${KDX_DOS_BINARY_DIR}/${file}
    DEPENDS ${objects} ${script}
    COMMENT "DOS: linking ${file}"
    VERBATIM)
  add_custom_target(${name} ALL DEPENDS ${KDX_DOS_BINARY_DIR}/${file})
  get_property(object_targets GLOBAL PROPERTY KDX_DOS_OBJECT_TARGETS)
  add_dependencies(${name} ${object_targets})
endfunction()

# The core, the platform and the program's entry. The test programs, and
# the sources only they link, are defined beside their tests in tests/dos/,
# the benchmark's in bench/dos/.
kdx_dos_compile(kdx_dos_objects ${KDX_DOS_CORE_SOURCES} src/pc/dos/start.S
                src/pc/dos/keyboard_bios.cpp src/dos_main.cpp)

kdx_dos_program(kdxcfg_dos KDXCFG.EXE ${KDX_DOS_CORE_SOURCES} src/pc/dos/keyboard_bios.cpp
                src/dos_main.cpp)
set(KDX_DOS_BUILT TRUE)
