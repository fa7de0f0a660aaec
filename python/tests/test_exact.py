"""The package gives the host library's bytes: the same frames through the
reference helper (C++ straight on the host library) and through Python."""

import numpy as np
import pytest

import kaleidos
from conftest import clip

# (effect, keyword arguments of Effect(), the same settings for the helper)
CASES = [
    ("aging", dict(movie_colors=kaleidos.MovieColors.COLOR_LUMINANCE, maximum_scratches=20, dust_density=40,
                   random_dust=False), ["MovieColors=16", "MaximumScratches=20", "DustDensity=40", "RandomDust=0"]),
    ("aging", dict(pits_color_type="NOISE_CUSTOM", pits_color=(200, 10, 30), area=(3, 5, 50, 40)),
     ["PitsColorType=4", f"PitsColor={200 | 10 << 8 | 30 << 16}", "area=3,5,50,40"]),
    ("bumpmap", dict(light_angle=60, depth=10, ambient=40), ["LightAngle=60", "Depth=10", "Ambient=40"]),
    ("bumpmap", dict(invert=True, elevation=20, x_offset=4, y_offset=-3),
     ["Invert=1", "Elevation=20", "XOffset=4", "YOffset=-3"]),
    ("dizzy", dict(zoom_level=30, rotation_speed=100), ["ZoomLevel=30", "RotationSpeed=100"]),
    ("dizzy", dict(area=(10, 4, 41, 30)), ["area=10,4,41,30"]),
    ("glasstile", dict(tile_width=7, tile_height=5, refraction=6), ["TileWidth=7", "TileHeight=5", "Refraction=6"]),
    ("lens", dict(refraction=40, keep_original_surroundings=False), ["Refraction=40", "KeepOriginalSurroundings=0"]),
    ("lens", dict(refraction=160, area=(5, 7, 40, 30)), ["Refraction=160", "area=5,7,40,30"]),
    ("maze", dict(divisions=5, center_break=False), ["Divisions=5", "CenterBreak=0"]),
    ("rain", dict(wave_speed=5, density=30), ["WaveSpeed=5", "Density=30"]),
    ("rain", dict(random_rain=False), ["RandomRain=0"]),
]


@pytest.mark.parametrize("effect, params, args", CASES, ids=[f"{c[0]}-{i}" for i, c in enumerate(CASES)])
@pytest.mark.parametrize("channels", [3, 4])
def test_same_bytes_as_the_host_library(reference, effect, params, args, channels):
    frames = clip(32, 47, 61, channels)  # Rain's random drops start late
    expected = reference(effect, frames, *args)
    fx = kaleidos.Effect(effect, **params)
    for n, frame in enumerate(frames):
        out = fx(frame)
        assert out.shape == frame.shape
        np.testing.assert_array_equal(out, expected[n], err_msg=f"frame {n}")
    if channels == 4:
        np.testing.assert_array_equal(out[..., 3], frames[-1][..., 3])


def test_every_effect_changes_the_picture():
    # Guards the comparison above against an effect that silently copies.
    frames = clip(32, 47, 61)
    for name in kaleidos.effects():
        fx = kaleidos.Effect(name)
        outs = [fx(f) for f in frames]
        assert any(not np.array_equal(o, f) for o, f in zip(outs, frames)), name


def test_gray_passes_through(reference):
    frames = clip(2, 20, 33, 1)
    for name in kaleidos.effects():
        out = kaleidos.Effect(name)(frames[0])
        np.testing.assert_array_equal(out, frames[0])
    np.testing.assert_array_equal(reference("lens", frames)[1], frames[1])


def test_history_reset_restarts_the_trail(reference):
    frames = clip(4, 40, 48)
    fx = kaleidos.Dizzy(zoom_level=50)
    outs = [fx(f) for f in frames[:2]]
    fx.reset()
    outs += [fx(f) for f in frames[2:]]
    expected = reference("dizzy", frames, "ZoomLevel=50", "reset@2")
    for n in range(4):
        np.testing.assert_array_equal(outs[n], expected[n], err_msg=f"frame {n}")
    # After the reset the trail holds nothing of the first two frames.
    fresh = kaleidos.Dizzy(zoom_level=50)
    np.testing.assert_array_equal(outs[2], fresh(frames[2]))
    continued = kaleidos.Dizzy(zoom_level=50)
    for f in frames[:2]:
        continued(f)
    assert not np.array_equal(continued(frames[2]), outs[2])
