"""apply(): whole files through the kaleidos command."""

import subprocess

import numpy as np
import pytest

import kaleidos
from conftest import clip

H, W, N = 36, 50, 6


def raw_clip(tmp_path):
    frames = clip(N, H, W)
    path = tmp_path / "in.bgr"
    path.write_bytes(b"".join(f.tobytes() for f in frames))
    return frames, path


def read_raw(path):
    return np.frombuffer(path.read_bytes(), np.uint8).reshape(-1, H, W, 3)


@pytest.mark.parametrize("effect, params", [
    ("lens", dict(refraction=40, area=(5, 4, 45, 30))),
    ("dizzy", dict(zoom_level=40)),
    ("aging", dict(movie_colors="COLOR_LUMINANCE", dust_color=(9, 8, 7), dust_color_type="NOISE_CUSTOM")),
])
def test_raw_files_get_the_bytes_of_the_effect(tmp_path, effect, params):
    frames, src = raw_clip(tmp_path)
    dst = tmp_path / "out.bgr"
    kaleidos.apply(effect, src, dst, size=(W, H), **params)
    fx = kaleidos.Effect(effect, **params)
    got = read_raw(dst)
    assert len(got) == N
    for n, frame in enumerate(frames):
        np.testing.assert_array_equal(got[n], fx(frame), err_msg=f"frame {n}")


def test_an_effect_object_brings_its_settings(tmp_path):
    frames, src = raw_clip(tmp_path)
    fx = kaleidos.GlassTile(tile_width=6, tile_height=9)
    kaleidos.apply(fx, src, tmp_path / "out.bgr", size=(W, H), refraction=5)
    assert fx.refraction != 5  # the object itself is left as it was
    fx.refraction = 5
    np.testing.assert_array_equal(read_raw(tmp_path / "out.bgr")[0], fx(frames[0]))


def test_video_files_with_progress(tmp_path):
    src, dst = tmp_path / "clip.mp4", tmp_path / "out.mp4"
    subprocess.run(["ffmpeg", "-v", "error", "-f", "lavfi", "-i", f"testsrc=size={W}x{H}:rate=10",
                    "-frames:v", "12", "-pix_fmt", "yuv420p", str(src)], check=True)
    seen = []
    kaleidos.apply("maze", src, dst, divisions=4, progress=lambda done, total: seen.append((done, total)))
    assert seen and seen[-1] == (12, 12)
    assert [d for d, _ in seen] == sorted(d for d, _ in seen)
    count = subprocess.run(["ffprobe", "-v", "error", "-count_frames", "-select_streams", "v:0", "-show_entries",
                            "stream=nb_read_frames,width,height", "-of", "csv=p=0", str(dst)],
                           check=True, capture_output=True, text=True).stdout.strip()
    assert count == f"{W},{H},12"


def test_errors(tmp_path):
    frames, src = raw_clip(tmp_path)
    with pytest.raises(FileNotFoundError):
        kaleidos.apply("lens", tmp_path / "missing.mp4", tmp_path / "out.mp4")
    with pytest.raises(ValueError):
        kaleidos.apply("blur", src, tmp_path / "out.bgr", size=(W, H))
    with pytest.raises(ValueError):
        kaleidos.apply("lens", src, tmp_path / "out.bgr", size=(W, H), refraction=1000)
    with pytest.raises(TypeError):
        kaleidos.apply("lens", src, tmp_path / "out.bgr", size=(W, H), zoom=2)
    garbage = tmp_path / "garbage.mp4"
    garbage.write_bytes(b"not a video at all" * 100)
    with pytest.raises(kaleidos.CommandError) as caught:
        kaleidos.apply("lens", garbage, tmp_path / "out.mp4")
    assert caught.value.exit_status == 3 and str(caught.value)
    assert isinstance(caught.value, kaleidos.Error)


def test_existing_outputs_are_replaced_only_when_asked(tmp_path):
    frames, src = raw_clip(tmp_path)
    dst = tmp_path / "out.bgr"
    dst.write_bytes(b"keep me")
    with pytest.raises(FileExistsError):
        kaleidos.apply("lens", src, dst, size=(W, H))
    assert dst.read_bytes() == b"keep me"
    kaleidos.apply("lens", src, dst, size=(W, H), overwrite=True)
    assert len(read_raw(dst)) == N
    with pytest.raises(kaleidos.CommandError):  # never the input itself
        kaleidos.apply("lens", src, src, size=(W, H), overwrite=True)
    assert len(read_raw(src)) == N


def test_a_failing_progress_callback_stops_the_command(tmp_path):
    frames, src = raw_clip(tmp_path)

    def stop(done, total):
        raise KeyboardInterrupt

    with pytest.raises(KeyboardInterrupt):
        kaleidos.apply("lens", src, tmp_path / "out.bgr", size=(W, H), progress=stop)
