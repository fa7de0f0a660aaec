"""The README's Python example, run as a user runs it on a clip."""

import os
import re
import subprocess
import sys

import cv2
import numpy as np

W, H, N = 160, 120, 10


def test_the_readme_example(tmp_path):
    with open(os.path.join(os.environ["KALEIDOS_SOURCE_DIR"], "README.md"), encoding="utf-8") as f:
        readme = f.read()
    section = readme[readme.index("## Using the effects from Python"):]
    example = re.search(r"```python\n(.*?)```", section, re.S).group(1)
    script = tmp_path / "example.py"
    script.write_text(example)
    src, dst = tmp_path / "input.mp4", tmp_path / "output.mp4"
    subprocess.run(["ffmpeg", "-v", "error", "-f", "lavfi", "-i", f"testsrc=size={W}x{H}:rate=10",
                    "-frames:v", str(N), "-pix_fmt", "yuv420p", str(src)], check=True)
    env = dict(os.environ, QT_QPA_PLATFORM="offscreen")
    env.pop("DISPLAY", None)
    subprocess.run([sys.executable, str(script), str(src), str(dst)], check=True, env=env, cwd=tmp_path)

    def frames(path):
        video = cv2.VideoCapture(str(path))
        out = []
        while True:
            ok, frame = video.read()
            if not ok:
                return out
            out.append(frame.astype(np.int16))

    before, after = frames(src), frames(dst)
    assert len(after) == N and after[0].shape == (H, W, 3)
    inside = (slice(H // 4 + 4, 3 * H // 4 - 4), slice(W // 4 + 4, 3 * W // 4 - 4))
    outside = (slice(0, H // 4 - 4), slice(None))
    for b, a in zip(before, after):
        # The encoder blurs a little everywhere; the lens moves the middle.
        assert np.abs(a[outside] - b[outside]).mean() < 8
        assert np.abs(a[inside] - b[inside]).mean() > 20
