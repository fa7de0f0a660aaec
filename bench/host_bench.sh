#!/bin/sh
# The host's own overhead: `kaleidos apply` with the effect switched off
# against ffmpeg doing the same decode, conversion to BGR24 and back, and
# H.264 encode, on the same clip in the same run. Best of several runs each.
#   bench/host_bench.sh [KALEIDOS] [SIZE] [FRAMES] [RUNS]
set -eu
kaleidos=${1:-build/release/host/kaleidos}
size=${2:-1280x720}
frames=${3:-300}
runs=${4:-3}
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
export KALEIDOS_REGISTRY_DIR="$work/registry"

ffmpeg -v error -f lavfi -i "testsrc2=size=$size:rate=30" -frames:v "$frames" -c:v libx264 -preset veryfast \
  -pix_fmt yuv420p "$work/clip.mp4"

. "$(dirname "$0")/timing.sh"

host=$(best_time "$kaleidos" apply lens -i "$work/clip.mp4" -o "$work/host.mp4" -y -preset veryfast --set Enabled=false --quiet)
ref=$(best_time ffmpeg -v error -y -i "$work/clip.mp4" -vf format=bgr24,format=yuv420p -c:v libx264 -preset veryfast \
  "$work/ffmpeg.mp4")
printf '%-34s %8.3f s  %7.1f fps\n' "kaleidos apply (effect disabled)" "$host" "$(awk "BEGIN { print $frames / $host }")"
printf '%-34s %8.3f s  %7.1f fps\n' "ffmpeg decode/convert/encode" "$ref" "$(awk "BEGIN { print $frames / $ref }")"
printf 'host overhead: %.2fx the ffmpeg time (%s, %s frames)\n' "$(awk "BEGIN { print $host / $ref }")" "$size" "$frames"
