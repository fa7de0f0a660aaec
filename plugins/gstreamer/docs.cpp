// The elements' documentation blocks for gtk-doc, one per element with a
// gst-launch example. Their one-line descriptions and whether they keep
// history come from the effect descriptions.

/**
 * SECTION:element-kaleidosaging
 * @title: kaleidosaging
 *
 * Makes video look like worn film: flattened, tinted movie colours, vertical
 * scratches drifting across the picture, light pits and dark dust. Scratches,
 * pits and dust carry over from frame to frame and start again after a seek.
 *
 * ## Example launch line
 * |[
 * gst-launch-1.0 videotestsrc ! videoconvert ! kaleidosaging movie-colors=luminance maximum-scratches=8 ! videoconvert ! autovideosink
 * ]|
 */

/**
 * SECTION:element-kaleidosbumpmap
 * @title: kaleidosbumpmap
 *
 * Lights the picture as an embossed relief under a directional light; the
 * relief is the video itself.
 *
 * ## Example launch line
 * |[
 * gst-launch-1.0 videotestsrc ! videoconvert ! kaleidosbumpmap light-angle=45 depth=8 ! videoconvert ! autovideosink
 * ]|
 */

/**
 * SECTION:element-kaleidosdizzy
 * @title: kaleidosdizzy
 *
 * Gives the picture a swaying, zooming trail: each output frame blends the
 * previous one, enlarged and turned, with the current input. The trail
 * starts again after a seek.
 *
 * ## Example launch line
 * |[
 * gst-launch-1.0 videotestsrc pattern=ball ! videoconvert ! kaleidosdizzy zoom-level=40 rotation-speed=60 ! videoconvert ! autovideosink
 * ]|
 */

/**
 * SECTION:element-kaleidosglasstile
 * @title: kaleidosglasstile
 *
 * Shows the picture through a wall of glass blocks, each tile a shrunken
 * view of the picture around its centre.
 *
 * ## Example launch line
 * |[
 * gst-launch-1.0 videotestsrc ! videoconvert ! kaleidosglasstile tile-width=32 tile-height=24 ! videoconvert ! autovideosink
 * ]|
 */

/**
 * SECTION:element-kaleidoslens
 * @title: kaleidoslens
 *
 * Shows the picture through a dome of glass filling the frame or the effect
 * area, magnifying its middle.
 *
 * ## Example launch line
 * |[
 * gst-launch-1.0 videotestsrc num-buffers=150 ! videoconvert ! kaleidoslens refraction=40 ! videoconvert ! x264enc ! mp4mux ! filesink location=lens.mp4
 * ]|
 */

/**
 * SECTION:element-kaleidosmaze
 * @title: kaleidosmaze
 *
 * Breaks the picture into a fan of angular sectors around its centre, like
 * reflections in a set of mirrors.
 *
 * ## Example launch line
 * |[
 * gst-launch-1.0 videotestsrc ! videoconvert ! kaleidosmaze divisions=12 ! videoconvert ! autovideosink
 * ]|
 */

/**
 * SECTION:element-kaleidosrain
 * @title: kaleidosrain
 *
 * Shows the picture through a water surface hit by raindrops. The waves
 * carry over from frame to frame and start again after a seek; frames must
 * be at least 8x8 pixels.
 *
 * ## Example launch line
 * |[
 * gst-launch-1.0 videotestsrc ! videoconvert ! kaleidosrain density=40 random-rain=false ! videoconvert ! autovideosink
 * ]|
 */

