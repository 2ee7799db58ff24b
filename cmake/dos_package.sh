#!/usr/bin/env bash
# Packs the DOS program for cmake/dos_package.cmake: KDXCFG.ZIP and
# KDXCFG.IMG in OUTPUT-DIR. Every file is dated DATE (the release's, at
# midnight UTC) and the floppy's volume ID is made from it, so that the same
# sources give the same bytes.
# Usage: dos_package.sh OUTPUT-DIR KDXCFG.EXE KDXCFG.TXT KDXCFG.LSM KDX.CFG DATE
set -euo pipefail
out=$1 program=$2 text=$3 lsm=$4 sample=$5 date=$6
export TZ=UTC MTOOLS_SKIP_CHECK=1 MTOOLSRC=/dev/null
stage="$out/dos-package/stage"
rm -rf "$stage"
mkdir -p "$stage/APPINFO" "$stage/BIN" "$stage/DOC/KDXCFG"

# A text for DOS: code page 437 (iconv refuses a character it lacks) with
# CR LF.
dos_text() {  # dos_text SOURCE TARGET
  if grep -q $'\r' "$1"; then
    echo "dos_package.sh: $1 must have LF line ends only" >&2
    exit 1
  fi
  iconv -f UTF-8 -t CP437 "$1" | sed 's/$/\r/' >"$2"
}
dos_text "$lsm" "$stage/APPINFO/KDXCFG.LSM"
dos_text "$text" "$stage/DOC/KDXCFG/KDXCFG.TXT"
cp "$program" "$stage/BIN/KDXCFG.EXE"
if ! cmp -s <(tr -d '\r' <"$sample" | sed 's/$/\r/') "$sample"; then
  echo "dos_package.sh: $sample must have CR LF line ends" >&2
  exit 1
fi
find "$stage" -exec touch -d "$date 00:00:00" {} +

# Deflated, the entries in a fixed order, no Unix extra fields.
rm -f "$out/KDXCFG.ZIP.new"
(cd "$stage" && zip -X -k -9 -q "$out/KDXCFG.ZIP.new" APPINFO/ APPINFO/KDXCFG.LSM BIN/ BIN/KDXCFG.EXE \
  DOC/ DOC/KDXCFG/ DOC/KDXCFG/KDXCFG.TXT)
mv "$out/KDXCFG.ZIP.new" "$out/KDXCFG.ZIP"

# The floppy: FAT12 on 1,440 KiB, the standard 1.44 MB layout.
image="$out/KDXCFG.IMG.new"
rm -f "$image"
# --invariant fixes the label's time stamp, and the volume ID until -i.
mkfs.fat -C -F 12 -n KDXCFG --invariant -i "$(printf '%08X' "$(date -d "$date" +%s)")" \
  "$image" 1440 >/dev/null
mcopy -m -i "$image" "$stage/BIN/KDXCFG.EXE" ::/KDXCFG.EXE
mcopy -m -i "$image" "$stage/DOC/KDXCFG/KDXCFG.TXT" ::/KDXCFG.TXT
cp "$sample" "$stage/KDX.CFG"
touch -d "$date 00:00:00" "$stage/KDX.CFG"
mcopy -m -i "$image" "$stage/KDX.CFG" ::/KDX.CFG
mv "$image" "$out/KDXCFG.IMG"
