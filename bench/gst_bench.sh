#!/bin/sh
# The GStreamer elements against their nearest peers in one run:
# kaleidosaging vs agingtv, kaleidosdizzy vs vertigotv, kaleidosrain vs
# rippletv mode=1, each timed in the same pipeline (one frame frozen and
# pushed N times at 1280x720 BGRx into fakesink) minus the same pipeline with
# identity, so what is compared is the element alone. Best of several runs.
#   bench/gst_bench.sh [PLUGIN_DIR] [FRAMES] [RUNS]
set -eu
plugin_dir=${1:-build/release/plugins/gstreamer}
frames=${2:-300}
runs=${3:-5}
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
GST_PLUGIN_PATH=$(cd "$plugin_dir" && pwd)
export GST_PLUGIN_PATH
export GST_REGISTRY="$work/registry.bin"
export KALEIDOS_REGISTRY_DIR="$work/kaleidos-registry"

caps="video/x-raw,format=BGRx,width=1280,height=720,framerate=30/1"
. "$(dirname "$0")/timing.sh"
# Best wall time of $runs runs of the pipeline with element "$@".
best() {
  best_time gst-launch-1.0 -q videotestsrc num-buffers=1 pattern=smpte ! "$caps" ! imagefreeze num-buffers="$frames" \
    ! "$@" ! fakesink sync=false
}
# Milliseconds per frame the element adds over identity.
per_frame() { awk "BEGIN { v = ($1 - $identity) * 1000 / $frames; if (v < 0.001) v = 0.001; printf \"%.3f\", v }"; }

gst-inspect-1.0 kaleidos >/dev/null
identity=$(best identity)
printf '1280x720 BGRx, %s frames, best of %s runs; ms per frame beyond identity (%.3f ms per frame)\n' \
  "$frames" "$runs" "$(awk "BEGIN { print $identity * 1000 / $frames }")"
printf '%-15s %10s %10s %12s %10s %8s %10s\n' element ms/frame "1 thread" peer ms/frame ratio "1 thread"
for pair in "aging:agingtv" "dizzy:vertigotv" "rain:rippletv mode=1"; do
  effect=${pair%%:*}
  peer=${pair#*:}
  ours=$(per_frame "$(best "kaleidos$effect")")
  single=$(per_frame "$(export KALEIDOS_THREADS=1; best "kaleidos$effect")")
  # shellcheck disable=SC2086  # the peer and its property are separate words
  theirs=$(per_frame "$(best $peer)")
  printf '%-15s %10s %10s %12s %10s %7.2fx %9.2fx\n' "kaleidos$effect" "$ours" "$single" "$peer" "$theirs" \
    "$(awk "BEGIN { print $ours / $theirs }")" "$(awk "BEGIN { print $single / $theirs }")"
done
echo "ratio: kaleidos time over the peer's (below 1 is faster)"
