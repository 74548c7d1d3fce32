#!/usr/bin/env bash
# Draws the program's icons with ImageMagick: icon 128 (the program: a note on
# a blue tile with a pair of braces) and icon 129 (a page holding a note), each
# at 32 and 16 pixels in 16 colours. The PNGs are kept in icons/ and embedded
# into the program at build time; run this only to change the pictures.
#
# For the desktop's icon theme icon 128 also comes at 48, 64, 128 and 256
# pixels and as tallisk.svg, the same drawing on a 32-unit grid, from which
# rsvg-convert (librsvg2-bin) renders those sizes in full colour; these are
# installed into the icon theme, not embedded.
set -euo pipefail
cd "$(dirname "$0")/icons"

# draw SIZE OUT DRAW-ARGS...: a transparent square of SIZE pixels.
draw() {
  local size=$1 out=$2
  shift 2
  convert -size "${size}x${size}" xc:none "$@" -colors 16 -strip "PNG8:$out"
}

# note S X Y COLOUR: sets NOTE to the drawing of a note (a filled head, a stem
# and a flag) in a box of S pixels at X,Y.
note() {
  local s=$1 x=$2 y=$3 colour=$4
  local hx=$((x + s * 3 / 10)) hy=$((y + s * 8 / 10)) r=$((s * 2 / 10 > 1 ? s * 2 / 10 : 1))
  local ry=$((r * 8 / 10 > 0 ? r * 8 / 10 : 1)) sx=$((hx + r)) top=$((y + s / 10))
  NOTE=(-fill "$colour" -stroke none -draw "ellipse $hx,$hy $r,$ry 0,360"
        -fill none -stroke "$colour" -strokewidth $((s / 12 > 0 ? s / 12 : 1)) -draw "line $sx,$hy $sx,$top"
        -draw "line $sx,$top $((sx + s * 3 / 10)),$((top + s * 3 / 10))")
}

# Icon 128: the program.
note 16 9 7 '#ffd966'
draw 32 tallisk-128-32.png \
  -fill '#1f4e79' -stroke '#0b2540' -strokewidth 1 -draw 'roundrectangle 1,1 30,30 6,6' \
  -fill none -stroke '#9dc3e6' -strokewidth 2 -draw 'polyline 9,7 6,7 6,14 4,16 6,18 6,25 9,25' \
  -draw 'polyline 23,7 26,7 26,14 28,16 26,18 26,25 23,25' \
  "${NOTE[@]}"
note 9 4 3 '#ffd966'
draw 16 tallisk-128-16.png \
  -fill '#1f4e79' -stroke '#0b2540' -strokewidth 1 -draw 'roundrectangle 0,0 15,15 3,3' \
  -fill none -stroke '#9dc3e6' -strokewidth 1 -draw 'polyline 4,3 2,3 2,7 1,8 2,9 2,12 4,12' \
  -draw 'polyline 11,3 13,3 13,7 14,8 13,9 13,12 11,12' \
  "${NOTE[@]}"

# The scalable icon: the 32-pixel drawing's shapes (the note's as note()
# computes them for it), moved half a unit so that, as in ImageMagick's
# drawing, whole coordinates are the middles of the pixels.
cat > tallisk.svg <<'SVG'
<?xml version="1.0" encoding="UTF-8"?>
<svg xmlns="http://www.w3.org/2000/svg" width="32" height="32" viewBox="0 0 32 32">
  <g transform="translate(0.5,0.5)">
    <rect x="1" y="1" width="29" height="29" rx="6" ry="6" fill="#1f4e79" stroke="#0b2540" stroke-width="1"/>
    <g fill="none" stroke="#9dc3e6" stroke-width="2">
      <polyline points="9,7 6,7 6,14 4,16 6,18 6,25 9,25"/>
      <polyline points="23,7 26,7 26,14 28,16 26,18 26,25 23,25"/>
    </g>
    <ellipse cx="13" cy="19" rx="3" ry="2" fill="#ffd966"/>
    <g fill="none" stroke="#ffd966" stroke-width="1">
      <line x1="16" y1="19" x2="16" y2="8"/>
      <line x1="16" y1="8" x2="20" y2="12"/>
    </g>
  </g>
</svg>
SVG

# Icon 128 at the theme's larger sizes, from the scalable icon.
for size in 48 64 128 256; do
  rsvg-convert -w "$size" -h "$size" -o "tallisk-128-$size.png" tallisk.svg
  convert "tallisk-128-$size.png" -strip "PNG32:tallisk-128-$size.png"
done

# Icon 129: a page with a folded corner holding a note.
note 14 9 6 '#1f4e79'
draw 32 tallisk-129-32.png \
  -fill white -stroke '#404040' -strokewidth 1 -draw 'polygon 5,1 21,1 27,7 27,30 5,30' \
  -fill '#d0d0d0' -draw 'polygon 21,1 21,7 27,7' \
  -stroke '#9dc3e6' -draw 'line 8,22 24,22' -draw 'line 8,25 24,25' \
  "${NOTE[@]}"
note 8 4 3 '#1f4e79'
draw 16 tallisk-129-16.png \
  -fill white -stroke '#404040' -strokewidth 1 -draw 'polygon 2,0 10,0 13,3 13,15 2,15' \
  -fill '#d0d0d0' -draw 'polygon 10,0 10,3 13,3' \
  "${NOTE[@]}"
