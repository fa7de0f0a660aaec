"""The type stubs: what an editor or a type checker sees of the package."""

import os
import subprocess
import sys

import kaleidos

USER_CODE = '''
import numpy as np
import kaleidos

fx = kaleidos.Effect("lens", refraction=40)
lens: kaleidos.Lens = fx
refraction: int = fx.refraction
keep: bool = kaleidos.Lens(clamp=True).keep_original_surroundings
aging = kaleidos.Aging()
mode: kaleidos.MovieColors = aging.movie_colors
colour: tuple[int, int, int] = aging.dust_color
out: np.ndarray = fx(np.zeros((4, 4, 3), np.uint8))
names: list[str] = kaleidos.effects()
fx.refractoin
'''


def test_a_type_checker_knows_the_names(tmp_path):
    script = tmp_path / "user.py"
    script.write_text(USER_CODE)
    package = os.path.dirname(os.path.dirname(kaleidos.__file__))
    done = subprocess.run([sys.executable, "-m", "mypy", "--no-incremental", "--cache-dir", str(tmp_path / "cache"),
                           "--python-executable", sys.executable, str(script)],
                          capture_output=True, text=True, env=dict(os.environ, MYPYPATH=package))
    errors = [line for line in done.stdout.splitlines() if ": error:" in line]
    assert len(errors) == 1 and '"Lens" has no attribute "refractoin"' in errors[0], done.stdout + done.stderr


def test_every_public_name_has_a_docstring():
    for name in kaleidos.__all__:
        assert getattr(kaleidos, name).__doc__, name
    for cls in [kaleidos.Effect, kaleidos.Lens, kaleidos.Aging]:
        for attr, value in vars(cls).items():
            if not attr.startswith("_") and (callable(value) or isinstance(value, property)):
                assert value.__doc__, f"{cls.__name__}.{attr}"
