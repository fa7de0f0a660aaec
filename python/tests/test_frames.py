"""Frames in the layouts NumPy and OpenCV hold them, and the errors for the rest."""

import numpy as np
import pytest

import kaleidos
from conftest import picture

H, W = 23, 37  # odd sizes: rows are not a multiple of 4 bytes


def big(channels):
    return picture(H + 9, 2 * W + 11, channels, seed=7)


# Each layout gives the same picture in other memory: (name, channels, make view).
LAYOUTS = [
    ("packed", 3, lambda: picture(H, W, 3, seed=7)),
    ("row-slice", 3, lambda: big(3)[4:4 + H, 5:5 + W]),
    ("column-step", 3, lambda: big(3)[:H, ::2][:, :W]),
    ("flipped-rows", 3, lambda: big(3)[H - 1::-1, :W]),
    ("channels-reversed", 3, lambda: big(3)[:H, :W, ::-1]),
    ("fortran-order", 3, lambda: np.asfortranarray(picture(H, W, 3, seed=7))),
    ("read-only", 3, lambda: np.frombuffer(picture(H, W, 3, seed=7).tobytes(), np.uint8).reshape(H, W, 3)),
    ("bgra-packed", 4, lambda: picture(H, W, 4, seed=7)),
    ("bgra-row-slice", 4, lambda: big(4)[2:2 + H, 3:3 + W]),
    ("bgra-flipped", 4, lambda: big(4)[::-1][:H, :W]),
    ("gray-packed", 1, lambda: picture(H, W, 1, seed=7)),
    ("gray-row-slice", 1, lambda: big(1)[1:1 + H, 1:1 + W]),
    ("single-row", 3, lambda: big(3)[3:4, :W]),
]


@pytest.mark.parametrize("name, channels, make", LAYOUTS, ids=[c[0] for c in LAYOUTS])
@pytest.mark.parametrize("effect", ["lens", "glasstile", "maze"])
def test_layouts_give_the_packed_result(name, channels, make, effect):
    view = make()
    packed = np.ascontiguousarray(view)
    before = packed.copy()
    expected = kaleidos.Effect(effect)(packed)
    out = kaleidos.Effect(effect)(view)
    np.testing.assert_array_equal(out, expected)
    np.testing.assert_array_equal(view, before)  # the input is left alone
    assert out.flags.c_contiguous and out.shape == view.shape


def test_out_arrays():
    frame = picture(H, W, 3, seed=3)
    expected = kaleidos.Lens(refraction=60)(frame)
    fx = kaleidos.Lens(refraction=60)

    # In place.
    in_place = frame.copy()
    assert fx(in_place, out=in_place) is in_place
    np.testing.assert_array_equal(in_place, expected)

    # Into a view of a larger array: nothing around it is touched.
    canvas = np.zeros((H + 4, W + 6, 3), np.uint8)
    view = canvas[2:2 + H, 3:3 + W]
    assert fx.process(frame, out=view) is view
    np.testing.assert_array_equal(view, expected)
    assert canvas.sum() == view.astype(np.int64).sum()

    # Into memory that overlaps the input one row down.
    shared = np.zeros((H + 1, W, 3), np.uint8)
    shared[:H] = frame
    fx(shared[:H], out=shared[1:])
    np.testing.assert_array_equal(shared[1:], expected)

    # A strided output.
    wide = np.zeros((H, 2 * W, 3), np.uint8)
    fx(frame, out=wide[:, ::2])
    np.testing.assert_array_equal(wide[:, ::2], expected)
    assert not wide[:, 1::2].any()


@pytest.mark.parametrize("frame, out, error, words", [
    (np.zeros((8, 8, 3), np.float32), None, TypeError, "uint8"),
    (np.zeros((8, 8, 3), np.uint16), None, TypeError, "uint8"),
    (np.zeros((8, 8, 2), np.uint8), None, ValueError, "shape"),
    (np.zeros((8, 8, 3, 1), np.uint8), None, ValueError, "shape"),
    (np.zeros((8,), np.uint8), None, ValueError, "shape"),
    (np.zeros((0, 8, 3), np.uint8), None, ValueError, "empty"),
    (np.zeros((8, 8, 3), np.uint8), np.zeros((8, 9, 3), np.uint8), ValueError, "shape"),
    (np.zeros((8, 8, 3), np.uint8), np.zeros((8, 8, 4), np.uint8), ValueError, "shape"),
    (np.zeros((8, 8, 3), np.uint8), np.zeros((8, 8, 3), np.int8), TypeError, "uint8"),
    (np.zeros((8, 8, 3), np.uint8), [[0]], TypeError, "NumPy"),
])
def test_bad_frames(frame, out, error, words):
    with pytest.raises(error, match=words):
        kaleidos.Lens()(frame, out=out)


def test_read_only_out_and_too_small_frames():
    frame = np.zeros((8, 8, 3), np.uint8)
    out = np.zeros_like(frame)
    out.setflags(write=False)
    with pytest.raises(ValueError, match="read-only"):
        kaleidos.Lens()(frame, out=out)
    rain = kaleidos.Rain()
    width, height = rain.min_size
    with pytest.raises(ValueError, match=f"at least {width}x{height}"):
        rain(np.zeros((height - 1, width, 3), np.uint8))
    # The effect still works after refusing a frame.
    assert rain(np.zeros((height, width, 3), np.uint8)).shape == (height, width, 3)


def test_a_new_size_reconnects():
    fx = kaleidos.Aging()
    fx(picture(20, 30))
    assert fx.frame_size == (30, 20)
    assert fx.params["scratch_height"].maximum == 20
    out = fx(picture(41, 17))
    assert out.shape == (41, 17, 3) and fx.frame_size == (17, 41)
    assert fx.params["scratch_height"].maximum == 41
