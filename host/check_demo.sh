#!/bin/sh
# Runs `kaleidos demo` on a short clip and checks that every output exists
# and decodes to the frames it should hold.
set -eu
kaleidos=$1
dir=$2
rm -rf "$dir"
"$kaleidos" demo --frames 10 --quiet "$dir"
for effect in aging bumpmap dizzy glasstile lens maze rain; do
  file="$dir/$effect.mp4"
  [ -s "$file" ] || { echo "missing $file"; exit 1; }
  frames=$(ffprobe -v error -select_streams v:0 -count_frames -show_entries stream=nb_read_frames,width,height \
           -of csv=p=0 "$file")
  [ "$frames" = "640,360,10" ] || { echo "$file: got width,height,frames $frames"; exit 1; }
done
sheet=$(ffprobe -v error -show_entries stream=codec_name -of csv=p=0 "$dir/contact-sheet.png")
[ "$sheet" = "png" ] || { echo "contact sheet does not decode as PNG: $sheet"; exit 1; }
echo "demo outputs decode"
