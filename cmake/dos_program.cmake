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

set(KDX_DOS_CORE_SOURCES
    ${kdx_editor_sources} ${kdx_toolkit_sources} ${kdx_services_sources}
    src/pc/dos/file_support.cpp src/pc/dos/machine.cpp)

file(MAKE_DIRECTORY ${CMAKE_CURRENT_BINARY_DIR}/dos)

# kdx_dos_compile(SOURCES...): one object per source, each compiled once for
# every DOS program that links it; the target kdx_dos_objects builds them all.
set(kdx_dos_objects)
function(kdx_dos_compile)
  foreach(source ${ARGN})
    string(MAKE_C_IDENTIFIER "${source}" stem)
    set(object ${CMAKE_CURRENT_BINARY_DIR}/dos/${stem}.o)
    add_custom_command(
      OUTPUT ${object}
      COMMAND ${KDX_DOS_CXX} ${KDX_DOS_FLAGS} -MD -MF ${object}.d -c
              ${PROJECT_SOURCE_DIR}/${source} -o ${object}
      DEPENDS ${PROJECT_SOURCE_DIR}/${source}
      DEPFILE ${object}.d
      COMMENT "DOS: compiling ${source}"
      VERBATIM)
    list(APPEND kdx_dos_objects ${object})
  endforeach()
  set(kdx_dos_objects ${kdx_dos_objects} PARENT_SCOPE)
endfunction()

# The object file of `source`, in `variable`.
function(kdx_dos_object variable source)
  string(MAKE_C_IDENTIFIER "${source}" stem)
  set(${variable} ${CMAKE_CURRENT_BINARY_DIR}/dos/${stem}.o PARENT_SCOPE)
endfunction()

# kdx_dos_program(NAME FILE SOURCES...): links the objects of the sources
# with start.S into FILE in the build directory; NAME builds it.
function(kdx_dos_program name file)
  set(objects)
  foreach(source src/pc/dos/start.S ${ARGN})
    kdx_dos_object(object ${source})
    list(APPEND objects ${object})
  endforeach()
  set(elf ${CMAKE_CURRENT_BINARY_DIR}/dos/${name}.elf)
  set(script ${PROJECT_SOURCE_DIR}/src/pc/dos/exe.ld)
  add_custom_command(
    OUTPUT ${CMAKE_CURRENT_BINARY_DIR}/${file}
    COMMAND ${KDX_DOS_LD} -m elf_i386 -T ${script} --gc-sections --no-warn-rwx-segments
            -z noexecstack -Map ${elf}.map -o ${elf} ${objects}
    COMMAND ${KDX_DOS_OBJCOPY} -O binary ${elf} ${CMAKE_CURRENT_BINARY_DIR}/${file}
    DEPENDS ${objects} ${script}
    COMMENT "DOS: linking ${file}"
    VERBATIM)
  add_custom_target(${name} ALL DEPENDS ${CMAKE_CURRENT_BINARY_DIR}/${file})
  add_dependencies(${name} kdx_dos_objects)
endfunction()

set(kdx_dos_program_sources
    src/pc/dos/start.S src/pc/dos/keyboard_bios.cpp src/pc/dos/keyboard_script.cpp
    src/pc/dos/program.cpp tests/dos/detect_video.cpp tests/dos/critical_entry.cpp
    tests/dos/fault_probe.cpp)
kdx_dos_compile(${KDX_DOS_CORE_SOURCES} ${kdx_dos_program_sources})
add_custom_target(kdx_dos_objects DEPENDS ${kdx_dos_objects})

kdx_dos_program(kdxcfg_dos KDXCFG.EXE ${KDX_DOS_CORE_SOURCES} src/pc/dos/keyboard_bios.cpp
                src/pc/dos/program.cpp)
# The same program with the keyboard from a script and the page dumped at
# every key wait, for the comparison of the two machines.
kdx_dos_program(kdxtest_dos KDXTEST.EXE ${KDX_DOS_CORE_SOURCES} src/pc/dos/keyboard_script.cpp
                src/pc/dos/program.cpp)
# The adapter detection alone, for the test on DOSBox's machine types.
kdx_dos_program(kdx_detect_dos DETECT.EXE ${kdx_toolkit_sources} src/pc/dos/machine.cpp
                src/pc/dos/file_support.cpp src/pc/dos/keyboard_bios.cpp
                tests/dos/detect_video.cpp)
# The critical-error guard's INT 24h entry, entered as DOS enters it.
kdx_dos_program(kdx_criterr_dos CRITERR.EXE ${kdx_services_sources} src/pc/dos/machine.cpp
                src/pc/dos/file_support.cpp src/pc/dos/keyboard_bios.cpp
                tests/dos/critical_entry.cpp)
# What the fault test reads back from DOS: the screen a program left, and
# the current directory of a drive under the critical-error guard.
kdx_dos_program(kdx_faults_dos FAULTS.EXE ${kdx_services_sources} src/pc/dos/machine.cpp
                src/pc/dos/file_support.cpp src/pc/dos/keyboard_bios.cpp
                tests/dos/fault_probe.cpp)
set(KDX_DOS_BUILT TRUE)
