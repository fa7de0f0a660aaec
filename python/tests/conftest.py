import atexit
import os
import shutil
import subprocess
import tempfile

import numpy as np
import pytest

# Every run starts from an empty registry of its own, never the user's.
_registry = tempfile.mkdtemp(prefix="kaleidos-registry-")
atexit.register(shutil.rmtree, _registry, ignore_errors=True)
os.environ["KALEIDOS_REGISTRY_DIR"] = _registry


def picture(height, width, channels=3, seed=0):
    """Noise over gradients: every effect changes it, and every byte counts."""
    rng = np.random.default_rng(seed)
    y, x = np.mgrid[0:height, 0:width]
    base = (x * 255 // max(width - 1, 1) + y * 255 // max(height - 1, 1)) // 2
    shape = (height, width) if channels == 1 else (height, width, channels)
    noise = rng.integers(0, 64, size=shape)
    if channels == 1:
        return ((base + noise) % 256).astype(np.uint8)
    return ((base[..., None] + noise + np.arange(channels) * 50) % 256).astype(np.uint8)


def clip(count, height, width, channels=3):
    return [picture(height, width, channels, seed=n) for n in range(count)]


@pytest.fixture
def reference(tmp_path):
    """Runs frames through the host library from C++ (the reference helper)."""

    def run(effect, frames, *args):
        frames = [np.ascontiguousarray(f) for f in frames]
        fmt = {1: "gray8", 3: "bgr24", 4: "bgra32"}[1 if frames[0].ndim == 2 else frames[0].shape[2]]
        height, width = frames[0].shape[:2]
        src, dst = tmp_path / "in.raw", tmp_path / "out.raw"
        src.write_bytes(b"".join(f.tobytes() for f in frames))
        subprocess.run([os.environ["KALEIDOS_PY_REFERENCE"], effect, fmt, str(width), str(height), str(src),
                        str(dst), *map(str, args)], check=True)
        data = np.frombuffer(dst.read_bytes(), dtype=np.uint8)
        return list(data.reshape((len(frames),) + frames[0].shape))

    return run
