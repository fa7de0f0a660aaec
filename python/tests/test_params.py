"""Parameters as attributes: names, ranges, enumerations, colours, errors."""

import enum

import pytest

import kaleidos


def test_effects_and_names():
    assert sorted(kaleidos.effects()) == ["aging", "bumpmap", "dizzy", "glasstile", "lens", "maze", "rain"]
    for spelling in ["glasstile", "Glass Tile", "GLASS_TILE", "glass-tile"]:
        assert type(kaleidos.Effect(spelling)) is kaleidos.GlassTile
    assert kaleidos.Effect("lens").title == "Lens"
    with pytest.raises(ValueError, match="lens"):
        kaleidos.Effect("lense")
    with pytest.raises(ValueError):
        kaleidos.Lens("maze")


def test_attributes_by_every_name():
    fx = kaleidos.Effect("lens", refraction=40, KeepOriginalSurroundings=False)
    assert fx.refraction == 40 and fx.Refraction == 40
    assert fx.keep_original_surroundings is False
    fx.Refraction = 50
    assert fx.refraction == 50 and fx.params["Refraction"].name == "refraction"
    assert kaleidos.BumpMap().x_offset == 0 and "x_offset" in kaleidos.BumpMap().params
    assert "refraction" in dir(fx)
    with pytest.raises(AttributeError, match="did you mean refraction"):
        fx.refractoin = 3
    with pytest.raises(AttributeError):
        fx.refractoin
    with pytest.raises(TypeError, match="no parameter 'zzz'"):
        kaleidos.Effect("lens", zzz=3)
    with pytest.raises(KeyError):
        fx.params["zoom"]


def test_ranges_refuse_or_clamp():
    fx = kaleidos.Lens(refraction=30)
    for bad in [9, 161, -1, 2**40]:
        with pytest.raises(ValueError, match="refraction"):
            fx.refraction = bad
        assert fx.refraction == 30  # a refused value changes nothing
    for bad in [4.0, "40", None]:
        with pytest.raises(TypeError):
            fx.refraction = bad
    with pytest.raises(ValueError):
        fx.keep_original_surroundings = 2
    clamped = kaleidos.Lens(clamp=True, refraction=500)
    assert clamped.refraction == 160
    clamped.refraction = -7
    assert clamped.refraction == 10
    clamped.refraction = 2**40
    assert clamped.refraction == 160


def test_params_mapping():
    fx = kaleidos.Lens()
    p = fx.params["refraction"]
    assert (p.kind, p.range, p.default, p.automation_name) == ("integer", (10, 160), 20, "Refraction")
    assert p.help and p.enum is None and p.values == ()
    assert list(fx.params)[:2] == ["enabled", "left"]
    assert fx.params["keep_original_surroundings"].default is True
    assert len(fx.params) == len(fx.as_dict())
    aging = kaleidos.Aging()
    assert aging.params["dust_color"].kind == "color"
    assert aging.params["scratch_height"].frame_dependent


def test_enumerations():
    assert issubclass(kaleidos.MovieColors, enum.IntEnum)
    assert kaleidos.MovieColors.COLOR_LUMINANCE == 16
    assert [m.value for m in kaleidos.NoiseColors] == [1, 2, 4]
    fx = kaleidos.Aging()
    assert fx.movie_colors is kaleidos.MovieColors.COLOR_ALL
    fx.movie_colors = kaleidos.MovieColors.COLOR_CH2
    assert fx.movie_colors is kaleidos.MovieColors.COLOR_CH2
    fx.movie_colors = 8
    assert fx.movie_colors is kaleidos.MovieColors.COLOR_CH3
    fx.movie_colors = "color_luminance"
    assert fx.movie_colors is kaleidos.MovieColors.COLOR_LUMINANCE
    for bad in [3, 0, "COLOR_NONE"]:
        with pytest.raises(ValueError, match="COLOR_ALL"):
            fx.movie_colors = bad
        assert fx.movie_colors is kaleidos.MovieColors.COLOR_LUMINANCE
    assert fx.params["dust_color_type"].enum is kaleidos.NoiseColors
    assert fx.params["pits_color_type"].values == ("NOISE_RANDOM", "NOISE_ORIGINAL", "NOISE_CUSTOM")


def test_colours():
    fx = kaleidos.Aging()
    assert fx.pits_color == (0xC0, 0xC0, 0xC0)
    fx.dust_color = (255, 128, 1)
    assert fx.dust_color == (255, 128, 1)
    for bad, error in [((256, 0, 0), ValueError), ((-1, 0, 0), ValueError), ((1, 2), TypeError),
                       (0x102030, TypeError), ((1.0, 2, 3), TypeError)]:
        with pytest.raises(error):
            fx.dust_color = bad
    assert fx.dust_color == (255, 128, 1)


def test_area():
    fx = kaleidos.Lens()
    assert fx.area is None
    fx.area = (10, 20, 100, 80)
    fx(kaleidos_frame(120, 160))
    assert fx.area == (10, 20, 100, 80) and fx.effect_area_enabled
    fx.area = (0, 0, 160, 120)  # any order of edges against the old area
    assert fx.area == (0, 0, 160, 120)
    for bad in [(5, 5, 5, 10), (-1, 0, 10, 10), (0, 0, 161, 10)]:
        with pytest.raises(ValueError):
            fx.area = bad
    with pytest.raises(TypeError):
        fx.area = (1, 2, 3)
    fx.area = None
    assert fx.area is None and not fx.effect_area_enabled

    # Before the first frame the frame size is unknown: the edges are held
    # and clamped to the first frame.
    wide = kaleidos.Lens(right=3000, area=(100, 10, 2500, 50))
    assert wide.area == (100, 10, 2500, 50)
    wide(kaleidos_frame(120, 160))
    assert wide.area == (100, 10, 160, 50)
    with pytest.raises(ValueError, match="right 3000"):
        wide.right = 3000


def kaleidos_frame(height, width):
    import numpy as np
    return np.zeros((height, width, 3), np.uint8)


def test_repr_and_set():
    fx = kaleidos.Maze().set(divisions=5, center_break=False)
    assert (fx.divisions, fx.center_break) == (5, False)
    assert "divisions=5" in repr(fx) and repr(fx).startswith("kaleidos.Maze(")
