#!/bin/sh
# The elements as people use them: gst-inspect and gst-launch, with the
# plugin found through GST_PLUGIN_PATH.
#   launch_check.sh WORKDIR
set -u
work=$1
rm -rf "$work"
mkdir -p "$work"
failures=0
fail() { echo "FAIL: $*"; failures=$((failures + 1)); }

# Runs a launch line; its output goes to $work/last.log.
launch() { gst-launch-1.0 -q "$@" >"$work/last.log" 2>&1; }

# ---- gst-inspect: seven elements, their properties ranged and documented.
gst-inspect-1.0 kaleidos >"$work/plugin.txt" 2>&1 || fail "gst-inspect-1.0 kaleidos"
for e in aging bumpmap dizzy glasstile lens maze rain; do
  grep -q "kaleidos$e:" "$work/plugin.txt" || fail "kaleidos$e is not in the plugin"
  gst-inspect-1.0 "kaleidos$e" >"$work/$e.txt" 2>&1 || fail "gst-inspect-1.0 kaleidos$e"
  grep -q "Filter/Effect/Video" "$work/$e.txt" || fail "kaleidos$e: klass"
  grep -q "settings-file" "$work/$e.txt" || fail "kaleidos$e: settings-file"
done
grep -A4 "^  refraction " "$work/lens.txt" | grep -q "Range: 10 - 160 Default: 20" || fail "lens: refraction range"
grep -A4 "^  refraction " "$work/lens.txt" | grep -q "controllable" || fail "lens: refraction controllable"
grep -A4 "^  refraction " "$work/lens.txt" | grep -q "changeable in NULL, READY, PAUSED or PLAYING state" ||
  fail "lens: refraction changeable while playing"
grep -A8 "^  movie-colors " "$work/aging.txt" | grep -q "(16): luminance" || fail "aging: movie-colors values"

# ---- The README's example: 150 frames of H.264 in MP4.
if launch videotestsrc num-buffers=150 ! videoconvert ! kaleidoslens refraction=40 ! videoconvert ! x264enc ! mp4mux \
    ! filesink location="$work/lens.mp4"; then
  frames=$(ffprobe -v error -count_frames -select_streams v:0 -show_entries stream=nb_read_frames -of csv=p=0 \
    "$work/lens.mp4")
  [ "$frames" = 150 ] || fail "lens.mp4 has $frames frames, not 150"
else
  fail "README example: $(cat "$work/last.log")"
fi

# ---- Every element after videoconvert from any source format, with the
# properties of its documentation; a live source too.
for line in "kaleidosaging movie-colors=luminance maximum-scratches=8" "kaleidosbumpmap light-angle=45 depth=8" \
    "kaleidosdizzy zoom-level=40 rotation-speed=60" "kaleidosglasstile tile-width=32 tile-height=24" \
    "kaleidoslens refraction=40" "kaleidosmaze divisions=12" "kaleidosrain density=40 random-rain=false"; do
  for format in I420 NV12 RGBA; do
    # shellcheck disable=SC2086  # the element and its properties are separate words
    launch videotestsrc num-buffers=5 pattern=ball ! "video/x-raw,format=$format,width=320,height=240" ! videoconvert \
      ! $line ! videoconvert ! fakesink || fail "$line from $format: $(cat "$work/last.log")"
  done
done
launch videotestsrc is-live=true num-buffers=15 ! videoconvert ! kaleidosrain ! videoconvert ! fakesink sync=true ||
  fail "live source: $(cat "$work/last.log")"
launch videotestsrc num-buffers=5 ! "video/x-raw,format=GRAY8" ! kaleidosdizzy ! fakesink ||
  fail "gray: $(cat "$work/last.log")"

# ---- Refusals carry their reason: a size the effect refuses does not link.
if launch videotestsrc num-buffers=1 ! "video/x-raw,format=BGR,width=4,height=4" ! kaleidosrain ! fakesink; then
  fail "rain took a 4x4 frame"
else
  grep -q "could not link.*kaleidosrain" "$work/last.log" || fail "rain 4x4: $(cat "$work/last.log")"
fi
gst-inspect-1.0 kaleidosrain | grep -q "width: \[ 8, 2147483647 \]" || fail "rain's caps do not say its minimum width"
echo "[Nothing here]" >"$work/broken.ini"
if launch videotestsrc num-buffers=1 ! videoconvert ! kaleidoslens settings-file="$work/broken.ini" ! fakesink; then
  fail "a broken settings file was taken"
else
  grep -q "Could not import the settings file .*broken.ini" "$work/last.log" ||
    fail "broken settings file: $(cat "$work/last.log")"
fi

[ "$failures" = 0 ] || exit 1
echo "all gst-launch checks passed"
