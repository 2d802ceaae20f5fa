#!/bin/sh
# Builds the user manual: the picture of the editor into a PDF page element
# (img2pdf keeps the PNG's pixels as they are), then the groff ms source into
# PDF with gropdf. Any warning of groff fails the build, so that what the
# reader gets is what the source says.
#
#   build-manual.sh SOURCE.ms EDITOR.png OUT.pdf
#
# The picture is put beside the output as editor.pdf: the source names it so,
# and groff runs in the output's folder, so that no path reaches groff's
# requests (paths may hold blanks).
set -eu
if [ $# -ne 3 ]; then
  echo "usage: $0 SOURCE.ms EDITOR.png OUT.pdf" >&2
  exit 2
fi
source=$(cd "$(dirname "$1")" && pwd)/$(basename "$1")
picture=$2 out=$3
outdir=$(cd "$(dirname "$out")" && pwd)
# A fixed date in the document's information, so that two builds of the same
# source give the same file (gropdf reads it).
: "${SOURCE_DATE_EPOCH:=$(git -C "$(dirname "$source")" log -1 --format=%ct 2>/dev/null || echo 0)}"
export SOURCE_DATE_EPOCH

work=$(mktemp -d "$outdir/.manual-XXXXXX")
trap 'rm -rf "$work"' EXIT INT TERM
img2pdf --output "$work/editor.pdf" "$picture"
cp "$work/editor.pdf" "$outdir/editor.pdf"
# -U: the picture macro asks pdfinfo for the picture's size. -P-e: gropdf
# embeds every font (the URW fonts of Debian's fonts-urw-base35, which groff
# finds where ghostscript's libgs10-common links them), so that every reader
# sees the same type.
(cd "$outdir" && groff -U -t -mspdf -Tpdf -P-e "$source" > "$work/manual.pdf" 2> "$work/warnings")
if [ -s "$work/warnings" ]; then
  cat "$work/warnings" >&2
  echo "build-manual: groff warned about $source" >&2
  exit 1
fi
mv -f "$work/manual.pdf" "$out"
