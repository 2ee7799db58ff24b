# The DOS package, built by the target dos_package (and with the rest):
#   KDXCFG.ZIP  in FreeDOS's layout: APPINFO/KDXCFG.LSM, BIN/KDXCFG.EXE and
#               DOC/KDXCFG/KDXCFG.TXT, deflated, every name 8.3 in capitals;
#   KDXCFG.IMG  a 1.44 MB FAT12 floppy labelled KDXCFG holding KDXCFG.EXE,
#               KDXCFG.TXT and a sample KDX.CFG at its root, for DOSBox's
#               "imgmount a KDXCFG.IMG -t floppy".
# The texts are kept in the repository in UTF-8 with LF and become code
# page 437 with CR LF here. The version, the release date (the changelog's)
# and the maintainer are filled in as for the Debian package.

find_program(KDX_ZIP zip)
find_program(KDX_MKFS_FAT mkfs.fat PATHS /usr/sbin /sbin)
find_program(KDX_MCOPY mcopy)
find_program(KDX_ICONV iconv)
if(NOT KDX_ZIP OR NOT KDX_MKFS_FAT OR NOT KDX_MCOPY OR NOT KDX_ICONV)
  message(STATUS "DOS package: not built (needs zip, mkfs.fat, mtools and iconv)")
  return()
endif()

set(kdx_dos_package_dir ${PROJECT_BINARY_DIR}/dos-package)
configure_file(doc/KDXCFG.TXT ${kdx_dos_package_dir}/KDXCFG.TXT @ONLY)
configure_file(doc/KDXCFG.LSM ${kdx_dos_package_dir}/KDXCFG.LSM @ONLY)
set(kdx_dos_package_script ${PROJECT_SOURCE_DIR}/cmake/dos_package.sh)
add_custom_command(
  OUTPUT ${PROJECT_BINARY_DIR}/KDXCFG.ZIP ${PROJECT_BINARY_DIR}/KDXCFG.IMG
  COMMAND bash ${kdx_dos_package_script} ${PROJECT_BINARY_DIR} ${KDX_DOS_BINARY_DIR}/KDXCFG.EXE
          ${kdx_dos_package_dir}/KDXCFG.TXT ${kdx_dos_package_dir}/KDXCFG.LSM
          ${PROJECT_SOURCE_DIR}/tools/KDX.CFG.sample ${KDX_RELEASE_DATE}
  DEPENDS ${kdx_dos_package_script} ${KDX_DOS_BINARY_DIR}/KDXCFG.EXE
          ${kdx_dos_package_dir}/KDXCFG.TXT ${kdx_dos_package_dir}/KDXCFG.LSM
          ${PROJECT_SOURCE_DIR}/tools/KDX.CFG.sample
  COMMENT "DOS: packing KDXCFG.ZIP and KDXCFG.IMG"
  VERBATIM)
add_custom_target(dos_package ALL DEPENDS ${PROJECT_BINARY_DIR}/KDXCFG.ZIP
                                          ${PROJECT_BINARY_DIR}/KDXCFG.IMG)
add_dependencies(dos_package kdxcfg_dos)
set(KDX_DOS_PACKAGE_BUILT TRUE)
