#!/bin/sh
# Takes the manual's picture of the editor: the built module in the test host,
# on a virtual X display of its own (tests/ui/with-xvfb.sh), playing the demo
# signal, with HOME in a fresh folder so that no preferences of the user's
# change the picture.
#
# The editor reads its pictures from the installed data folder
# (/opt/Halvorn/<product>/gui). So that the picture shows this build's
# pictures whether or not anything is installed, and without writing to /opt,
# the host runs in a mount namespace of its own in which an empty /opt holds
# only this build's gui folder. Where namespaces are not allowed (some
# containers), the host runs as it is and the picture shows what is installed.
#
#   editor-picture.sh HOST BUNDLE GUI_FOLDER PRODUCT OUT.png
set -eu
if [ $# -ne 5 ]; then
  echo "usage: $0 HOST BUNDLE GUI_FOLDER PRODUCT OUT.png" >&2
  exit 2
fi
host=$1 bundle=$2 gui=$3 product=$4 out=$5
here=$(cd "$(dirname "$0")" && pwd)
xvfb="$here/../../tests/ui/with-xvfb.sh"

work=$(mktemp -d "${TMPDIR:-/tmp}/vlm-manual-picture-XXXXXX")
trap 'rm -rf "$work"' EXIT INT TERM
mkdir "$work/home"
tmp_out="$work/editor.png"

# Inside the namespace: /opt becomes an empty memory file system that holds
# the build's pictures, then the host takes the picture.
inside='set -eu
mount -t tmpfs -o mode=0755 vlm-manual /opt
mkdir -p "/opt/Halvorn/$4/gui"
cp "$3"/*.png "/opt/Halvorn/$4/gui/"
exec "$5" "$1" screenshot "$2" --out "$6" --seconds 2'

if unshare --user --map-root-user --mount true 2>/dev/null; then
  HOME="$work/home" unshare --user --map-root-user --mount \
    sh -c "$inside" sh "$host" "$bundle" "$gui" "$product" "$xvfb" "$tmp_out" > "$work/log" 2>&1 ||
    { cat "$work/log" >&2; exit 1; }
else
  echo "editor-picture: no mount namespace here: the picture shows the installed pictures" >&2
  HOME="$work/home" "$xvfb" "$host" screenshot "$bundle" --out "$tmp_out" --seconds 2 > "$work/log" 2>&1 ||
    { cat "$work/log" >&2; exit 1; }
fi
[ -s "$tmp_out" ] || { echo "editor-picture: no picture was written" >&2; cat "$work/log" >&2; exit 1; }
mv -f "$tmp_out" "$out"
