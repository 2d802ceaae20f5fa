#!/usr/bin/env bash
# Checks the built user manual: a PDF that poppler opens, with the picture of
# the editor, every section title and the name of every control, menu item,
# dialog row, preset and file that the manual must describe.
#
#   check-manual.sh MANUAL.pdf
set -euo pipefail
[ $# -eq 1 ] || { echo "usage: $0 MANUAL.pdf" >&2; exit 2; }
pdf="$1"
base="${VLM_TEST_TMP:-${TMPDIR:-/tmp}}"
mkdir -p "$base"
work="$(mktemp -d "$base/manual-XXXXXX")"
trap 'rm -rf "$work"' EXIT

failures=0
fail() { echo "FAILED: $*"; failures=$((failures + 1)); }

pdfinfo "$pdf" > "$work/info" || { echo "FAILED: pdfinfo cannot open $pdf"; exit 1; }
pages="$(sed -n 's/^Pages: *//p' "$work/info")"
echo "pages: $pages"
[ "${pages:-0}" -ge 6 ] || fail "only ${pages:-0} pages"
grep -q '^Title: *Sablewood Suite 6 Manual' "$work/info" || fail "the document's title"

# The editor's picture, at its own size.
pdfimages -list "$pdf" > "$work/images"
awk 'NR > 2 && $4 == 768 && $5 == 268 { found = 1 } END { exit !found }' "$work/images" ||
  fail "no 768 x 268 picture of the editor"

# Every font embedded, so that every reader sees the same type.
pdffonts "$pdf" > "$work/fonts"
awk 'NR > 2 { fonts++; if ($(NF - 4) != "yes") { print "not embedded: " $1; bad = 1 } }
     END { exit bad || !fonts }' "$work/fonts" || fail "fonts not embedded"

# The text with every run of blanks and line breaks made one blank, so that
# names broken across lines are still found.
pdftotext "$pdf" - | tr -s ' \n\t' '   ' > "$work/text"
expect() {
  local name
  for name in "$@"; do
    grep -qF -- "$name" "$work/text" || fail "the text lacks \"$name\""
  done
}

# Section titles.
expect "What Velmora 6 does" "Installing and removing" "The window at a glance" "Controls" \
  "Knobs and value boxes" "Gate controls" "Monitor and output" "Meters" "The gate display" \
  "The menu bar" "Presets" "Factory presets" "The preset menu" "Save As and Rename" \
  "The User Preset Manager" "User presets across instances" "The preset file" "The tools menu" \
  "About" "Open User Manual" "Preferences" "Host automation and bypass" "Latency" "Files" \
  "Installed data" "Your files" "The preferences file" "The diagnostic log"
# The controls of the window and the menu bar.
expect THRESHOLD RATIO ATTACK RELEASE KNEE LOOKAHEAD MONITOR GAIN "Monitor Gain" LEVEL GR \
  OUTPUT PEAK GATE Bypass Undo Copy "A, B" "Previous, Next" "Preset name" Preset Tools
# The parameters as the host names them.
expect "Velmora enable" "Velmora mon" "Gate thresh" "Gate ratio" "Gate att" "Gate rel" \
  "Gate look" "Gate knee" "Velmora gain" "Velmora mon gain"
# Ranges and choices.
expect "-72 to 0 dB" "1:1.0 to 1:50.0" "0.10 to 1000 ms" "1 to 2000 ms" "Soft, Medium, Hard" \
  "Off, 1 ms, 2 ms, 5 ms" "-12.0 to +12.0 dB"
# Menus, dialogs and their rows.
expect "Factory" "User" "Save As..." "Save" "Import..." "Export..." "User Preset Manager" \
  "Preset Name:" "Rename" "Delete" "Move Up" "Move Dn" "OK" "Cancel" \
  "Interface scale:" "Knob drag mode:" "Meter update time:" "Logging:" \
  "Circular, Horizontal, Vertical, Horizontal & Vertical" "None, Critical, Error, Info, Debug, Detailed"
# The factory presets.
expect "Fast Gate" "Slow Rel Gate" "Medium Gate" "Mild Gate"
# The files and folders.
expect "Velmora 6 Prefs.xml" "Velmora 6 Presets.txt" "Velmora 6 log.txt" "Sablewood Suite 6 Manual.pdf" \
  "/opt/Halvorn/Velmora 6" "~/.config/Halvorn/Velmora 6" "~/.vst3" "/usr/local/lib/vst3" \
  InterfaceScale KnobDragMode MeterUpdateMsec LogLevel LogDecor LogFlushLevel GateHorizAxis GateVertAxis

if [ "$failures" -ne 0 ]; then
  echo "$failures check(s) failed"
  exit 1
fi
echo "the manual has every section and name"
