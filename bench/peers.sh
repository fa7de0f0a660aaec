#!/bin/sh
# Each effect against its nearest peer, side by side in one run, and the
# table of the goals: one thread and four, at 1280x720 and 1920x1080.
#
#   bench/peers.sh [BUILD] [CLIP_FRAMES] [RUNS]
#
# Every pipeline takes the same clip (a moving test picture with noise, as a
# camera gives), held in memory, each frame freshly written to the buffer it
# is processed in, as a reader or decoder leaves it.
#
# Ours: kaleidos_frames, through the host library, times the frame calls in
# the steady state (maps and tables built first) with the effect on, less the
# same with it off, plus the frame copy the disabled filter still makes (a
# plain copy in the same conditions, which the last column divides by).
# A peer: its pipeline over the clip looped 2K times less over K times, so
# start-up and first-frame work drop out, less the same pipeline without it.
# The GStreamer and frei0r peers run on one thread; FFmpeg's lenscorrection
# runs on one and on four (shown in brackets).
set -eu
build=${1:-build/release}
clip=${2:-30}
runs=${3:-3}
loops=8  # K: the clip looped K and 2K times
frames=$build/bench/kaleidos_frames
benchbin=$build/bench/kaleidos_bench
for tool in "$frames" "$benchbin"; do
  [ -x "$tool" ] || { echo "peers.sh: $tool is not built (make build)" >&2; exit 1; }
done
for tool in ffmpeg gst-launch-1.0; do
  command -v "$tool" >/dev/null || { echo "peers.sh: $tool is missing (make deps)" >&2; exit 1; }
done

shm=/dev/shm
[ -d "$shm" ] && [ -w "$shm" ] || shm=${TMPDIR:-/tmp}
work=$(mktemp -d "$shm/kaleidos-peers.XXXXXX")
trap 'rm -rf "$work"' EXIT INT TERM
# Nothing run here touches the user's stored settings.
export KALEIDOS_REGISTRY_DIR="$work/registry"

. "$(dirname "$0")/timing.sh"
# The best wall time in seconds of $runs runs of the shell command $1.
best() { best_time sh -c "$1 2>/dev/null" || { echo "peers.sh: failed: $1" >&2; exit 1; }; }
# Milliseconds per frame of the peer command $1, whose {K} stands for the
# number of times the clip is played.
steady() {
  short=$(best "$(echo "$1" | sed "s/{K}/$loops/g")")
  long=$(best "$(echo "$1" | sed "s/{K}/$((2 * loops))/g")")
  awk -v a="$short" -v b="$long" -v n="$((loops * clip))" 'BEGIN { printf "%.3f", (b - a) * 1000 / n }'
}
# The lowest of $runs figures printed by the command $1.
lowest() {
  b=""
  i=0
  while [ "$i" -lt "$runs" ]; do
    v=$(sh -c "$1") || { echo "peers.sh: failed: $1" >&2; exit 1; }
    b=$(awk -v b="$b" -v v="$v" 'BEGIN { print (b == "" || v < b) ? v : b }')
    i=$((i + 1))
  done
  echo "$b"
}
minus() { awk -v a="$1" -v b="$2" 'BEGIN { printf "%.3f", a - b }'; }
ratio() { awk -v a="$1" -v b="$2" 'BEGIN { if (b > 0) printf "%.2f", a / b; else print "n/a" }'; }
# "met" when $1 <= $2 (or >= with $3 = ge).
goal() {
  awk -v a="$1" -v b="$2" -v ge="${3:-}" 'BEGIN { ok = ge == "ge" ? a >= b : a <= b; print ok ? "met" : "MISSED" }'
}
# A kaleidos_bench figure: column $2 (real_time or x_copy) of benchmark $1.
figure() {
  awk -F, -v name="\"$1\"" -v col="$2" '
    /^name,/ { for (i = 1; i <= NF; i++) { gsub(/"/, "", $i); if ($i == col) c = i }; next }
    $1 == name { print $c; exit }' "$work/bench.csv"
}

# Groups with the same counters, as the CSV form wants.
for filter in '(GlassTile|Lens|Maze)Frame/w:1920/h:1080/threads:1' 'FirstFrame'; do
  "$benchbin" --benchmark_filter="$filter" --benchmark_format=csv 2>/dev/null
done >"$work/bench.csv"

effects="aging bumpmap dizzy glasstile lens maze rain"
table="$work/table"
: >"$table"
speedups="$work/speedups"
: >"$speedups"

for size in 1280x720 1920x1080; do
  w=${size%x*}
  h=${size#*x}
  src="testsrc2=size=$size:rate=30,noise=alls=12:allf=t"
  ffmpeg -v error -f lavfi -i "$src" -frames:v "$clip" -pix_fmt bgr24 -f rawvideo "$work/clip.bgr"
  for fmt in bgr0 rgba gbrp; do
    ffmpeg -v error -f rawvideo -pix_fmt bgr24 -s "$size" -i "$work/clip.bgr" -pix_fmt "$fmt" -f rawvideo \
      "$work/clip.$fmt"
  done
  ours() { lowest "$frames $1 $size $work/clip.bgr $2 $3"; }
  copy=$(ours lens 1 copy)

  gst="gst-launch-1.0 -q multifilesrc location=$work/clip.bgr0 loop=true num-buffers={K} !"
  gst="$gst rawvideoparse width=$w height=$h format=bgrx framerate=30/1 !"
  gstBase=$(steady "$gst fakesink")
  ff="ffmpeg -v error -threads 1 -stream_loop \$(({K} - 1)) -f rawvideo -s $size"
  rgba="$ff -pix_fmt rgba -i $work/clip.rgba"
  gbrp="$ff -pix_fmt gbrp -i $work/clip.gbrp"
  rgbaBase=$(steady "$rgba -filter_threads 1 -f null -")
  gbrpBase=$(steady "$gbrp -filter_threads 1 -f null -")
  gbrpBase4=$(steady "$gbrp -filter_threads 4 -f null -")
  lensVf="lenscorrection=k1=-0.3:k2=0.1"

  for e in $effects; do
    off=$(ours "$e" 1 off)
    one=$(awk -v a="$(ours "$e" 1 on)" -v b="$off" -v c="$copy" 'BEGIN { printf "%.3f", a - b + c }')
    four=$(awk -v a="$(ours "$e" 4 on)" -v b="$off" -v c="$copy" 'BEGIN { printf "%.3f", a - b + c }')
    peer=""
    peer4=""
    case $e in
      aging) name="Aging / GStreamer agingtv"; peer=$(minus "$(steady "$gst agingtv ! fakesink")" "$gstBase"); limit=1.0 ;;
      dizzy) name="Dizzy / GStreamer vertigotv"; peer=$(minus "$(steady "$gst vertigotv ! fakesink")" "$gstBase"); limit=1.0 ;;
      rain) name="Rain / GStreamer rippletv mode=1"; peer=$(minus "$(steady "$gst rippletv mode=1 ! fakesink")" "$gstBase"); limit=0.8 ;;
      bumpmap)
        name="Bump Map / frei0r emboss"
        peer=$(minus "$(steady "$rgba -filter_threads 1 -vf frei0r=emboss -f null -")" "$rgbaBase")
        limit=0.5 ;;
      lens)
        name="Lens / FFmpeg lenscorrection"
        peer=$(minus "$(steady "$gbrp -filter_threads 1 -vf $lensVf -f null -")" "$gbrpBase")
        peer4=$(minus "$(steady "$gbrp -filter_threads 4 -vf $lensVf -f null -")" "$gbrpBase4")
        limit=0.2 ;;
      glasstile) name="Glass Tile" ;;
      maze) name="Maze" ;;
    esac
    if [ -n "$peer" ]; then
      [ -n "$peer4" ] || peer4=$peer
      shown=$peer
      [ "$peer4" = "$peer" ] || shown="$peer ($peer4)"
      r1=$(ratio "$one" "$peer")
      r4=$(ratio "$four" "$peer4")
      printf '| %s | %s | %s | %s | %s | %sx %s | %sx %s | %sx |\n' "$name" "$size" "$one" "$four" "$shown" \
        "$r1" "$(goal "$r1" "$limit")" "$r4" "$(goal "$r4" 0.3)" "$(ratio "$one" "$copy")" >>"$table"
    else
      printf '| %s | %s | %s | %s | - | - | - | %sx |\n' "$name" "$size" "$one" "$four" "$(ratio "$one" "$copy")" \
        >>"$table"
    fi
    if [ "$size" = 1920x1080 ]; then
      s=$(ratio "$one" "$four")
      printf '| %s | %sx %s |\n' "$e" "$s" "$(goal "$s" 3 ge)" >>"$speedups"
    fi
  done
  rm -f "$work"/clip.*
done

echo "Milliseconds per frame in the steady state (best of $runs); a $clip-frame clip, peers over $loops and $((2 * loops)) plays of it."
echo
echo "| pair | size | ours, 1 thread | ours, 4 threads | peer | 1 thread / peer | 4 threads / peer (<= 0.3) | ours / frame copy (same conditions) |"
echo "|---|---|---|---|---|---|---|---|"
cat "$table"
echo
echo "One thread against four at 1920x1080 (goal: at least 3x):"
echo
echo "| effect | speed-up |"
echo "|---|---|"
cat "$speedups"
echo
echo "kaleidos_bench at 1920x1080, one thread (goals: Glass Tile <= 5x, Lens <= 10x, Maze <= 20x a frame copy):"
echo
echo "| effect | x frame copy | goal |"
echo "|---|---|---|"
for pair in GlassTile:5 Lens:10 Maze:20; do
  e=${pair%:*}
  x=$(figure "${e}Frame/w:1920/h:1080/threads:1/manual_time" x_copy)
  printf '| %s | %.1fx | %s |\n' "$e" "$x" "$(goal "$x" "${pair#*:}")"
done
echo
echo "First frame at 1920x1080 (goal: under 50 ms):"
echo
echo "| effect | threads | ms | goal |"
echo "|---|---|---|---|"
for e in Lens Maze; do
  for t in 1 4 0; do
    ms=$(figure "${e}FirstFrame/w:1920/h:1080/threads:$t/manual_time" real_time)
    label=$t
    [ "$t" = 0 ] && label="every core"
    printf '| %s | %s | %.1f | %s |\n' "$e" "$label" "$ms" "$(goal "$ms" 50)"
  done
done
