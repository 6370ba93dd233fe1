#!/usr/bin/env bash
# Renders the theme's PNG icons from the SVG (rsvg-convert, Debian package
# librsvg2-bin). The PNGs are kept in the tree, so building needs no
# renderer; run this after changing the SVG and commit the PNGs with it.
set -euo pipefail
cd "$(dirname "$0")"
for size in 64 128 256; do
  rsvg-convert --width "$size" --height "$size" org.velmora.tallix.svg -o "org.velmora.tallix-$size.png"
done
