#!/usr/bin/env bash
# The README's ffmpeg and melt examples, run against an install of the build
# tree in a scratch prefix, with frei0r's own search path pointing there.
set -euo pipefail
build=$1
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
cmake --install "$build" --prefix "$work/prefix" >/dev/null
plugins=$(find "$work/prefix" -type d -name frei0r-1 | head -n1)
[ -f "$plugins/kaleidos_lens.so" ] || { echo "kaleidos_lens.so not installed"; exit 1; }
[ -f "$work/prefix/share/kdenlive/effects/frei0r_kaleidos_lens.xml" ] || { echo "Kdenlive description not installed"; exit 1; }
export FREI0R_PATH=$plugins KALEIDOS_REGISTRY_DIR=$work/registry
cd "$work"
ffmpeg -v error -f lavfi -i testsrc2=size=320x240:rate=25 -frames:v 10 -pix_fmt yuv420p in.mp4
ffmpeg -v error -i in.mp4 -vf "frei0r=kaleidos_lens:0.2|y|y|0.25|0.25|0.75|0.75" out.mp4
# On a busy machine melt 7.12 now and then stops its consumer before the first
# frame, with or without any plugin: it hangs or writes an empty file. Such a
# run is tried again.
for attempt in 1 2 3 4; do
  rc=0
  rm -f melt.mp4
  timeout 20 melt -quiet in.mp4 -filter frei0r.kaleidos_lens Refraction=0.2 -consumer avformat:melt.mp4 real_time=-1 </dev/null || rc=$?
  [ "$rc" = 124 ] || [ ! -s melt.mp4 ] || break
done
[ "$rc" = 0 ] || { echo "melt failed ($rc)"; exit 1; }
for f in out.mp4 melt.mp4; do
  n=$(ffprobe -v error -count_frames -select_streams v:0 -show_entries stream=nb_read_frames -of csv=p=0 "$f")
  [ "$n" = 10 ] || { echo "$f has $n frames"; exit 1; }
done
# The lens changes the picture inside the area only.
diff=$(ffmpeg -v error -i in.mp4 -i out.mp4 -filter_complex "[0][1]blend=all_mode=difference,crop=160:120:80:60,signalstats,metadata=print:key=lavfi.signalstats.YAVG:file=-" -f null - | awk -F= '/YAVG/{s+=$2} END{print (s>0.5)?"changed":"same"}')
[ "$diff" = changed ] || { echo "the effect area shows no change"; exit 1; }
echo "frei0r install OK"
