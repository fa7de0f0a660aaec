"""Settings: the user's stored ones left alone, files, bytes and pickles."""

import pickle

import numpy as np
import pytest

import kaleidos
from conftest import picture


def test_stored_settings_change_only_when_asked():
    fx = kaleidos.Rain(wave_speed=7)
    fx(picture(20, 20))
    del fx
    assert kaleidos.Rain(user_settings=True).wave_speed == kaleidos.Rain().params["wave_speed"].default

    kept = kaleidos.Rain(wave_speed=9)
    kept.keep_settings()
    del kept
    assert kaleidos.Rain(user_settings=True).wave_speed == 9
    fresh = kaleidos.Rain()
    assert fresh.wave_speed != 9
    fresh.load_stored()
    assert fresh.wave_speed == 9

    # user_settings writes back what it ends with.
    stored = kaleidos.Rain(user_settings=True)
    stored.wave_speed = 3
    del stored
    assert kaleidos.Rain(user_settings=True).wave_speed == 3


def test_files(tmp_path):
    fx = kaleidos.Aging(movie_colors="COLOR_CH1", dust_color=(1, 2, 3), maximum_scratches=50)
    path = tmp_path / "aging.xml"
    fx.export_settings(path)
    other = kaleidos.Aging()
    other.import_settings(str(path))
    assert other.as_dict() == fx.as_dict()
    other.reset_to_defaults()
    assert other.as_dict() == kaleidos.Aging().as_dict()

    with pytest.raises(FileNotFoundError):
        other.import_settings(tmp_path / "none.xml")
    damaged = tmp_path / "damaged.xml"
    damaged.write_bytes(path.read_bytes()[:40])
    with pytest.raises(kaleidos.Error):
        other.import_settings(damaged)
    with pytest.raises(kaleidos.Error):
        fx.export_settings(tmp_path / "no-such-folder" / "x.xml")


def test_bytes_and_pickles():
    fx = kaleidos.Lens(refraction=77, keep_original_surroundings=False)
    data = fx.to_bytes()
    assert isinstance(data, bytes) and data
    for copy in [kaleidos.Lens.from_bytes(data), kaleidos.Effect.from_bytes(data, "lens"),
                 pickle.loads(pickle.dumps(fx))]:
        assert type(copy) is kaleidos.Lens and copy.as_dict() == fx.as_dict()
        frame = picture(30, 40)
        np.testing.assert_array_equal(copy(frame), fx(frame))
    with pytest.raises(TypeError):
        kaleidos.Effect.from_bytes(data)
    with pytest.raises(kaleidos.Error) as caught:
        kaleidos.Lens.from_bytes(b"\x01\x02")
    assert isinstance(caught.value, RuntimeError) and isinstance(caught.value.code, int)
