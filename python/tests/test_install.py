"""The package installed the two ways users install it, and used from there."""

import os
import shutil
import subprocess
import sys
import venv

CHECK = r"""
import sys, numpy as np, kaleidos
frame = (np.arange(48 * 64 * 3) % 251).astype(np.uint8).reshape(48, 64, 3)
out = kaleidos.Effect("lens", refraction=50)(frame)
maps = open("/proc/self/maps").read()
modules = sorted({line.split()[-1] for line in maps.splitlines() if line.endswith("/libkaleidos.so")})
print(kaleidos.__file__)
print(" ".join(modules))
print(kaleidos.command())
sys.stdout.flush()
sys.stdout.buffer.write(out.tobytes())
"""


def run_check(python, env):
    done = subprocess.run([python, "-c", CHECK], check=True, capture_output=True, env=env)
    lines = done.stdout.split(b"\n", 3)
    return [line.decode() for line in lines[:3]], lines[3]


def expected():
    env = dict(os.environ)
    return run_check(sys.executable, env)[1]


def copy_sources(source, target):
    listed = subprocess.run(["git", "-C", source, "ls-files", "-z", "--cached", "--others", "--exclude-standard"],
                            check=True, capture_output=True).stdout
    for name in filter(None, listed.decode().split("\0")):
        if os.path.isfile(os.path.join(source, name)):
            os.makedirs(os.path.dirname(os.path.join(target, name)), exist_ok=True)
            shutil.copy2(os.path.join(source, name), os.path.join(target, name))


def clean_env(**extra):
    env = {k: v for k, v in os.environ.items() if k not in ("PYTHONPATH", "KALEIDOS_COMMAND")}
    env.update(extra)
    return env


def test_cmake_install(tmp_path):
    root = tmp_path / "root"
    subprocess.run(["cmake", "--install", os.environ["KALEIDOS_BUILD_DIR"]], check=True, capture_output=True,
                   env=dict(os.environ, DESTDIR=str(root)))
    sites = [d for d, _, files in os.walk(root) if "_config.py" in files and d.endswith("/kaleidos")]
    assert len(sites) == 1
    package = sites[0]
    (file, modules, command), out = run_check(os.environ["KALEIDOS_PYTHON"],
                                              clean_env(PYTHONPATH=os.path.dirname(package)))
    assert file.startswith(package)
    assert modules.startswith(str(root)), modules  # the installed module, not the build's
    assert command.startswith(str(root)) and os.access(command, os.X_OK)
    assert out == expected()


def test_pip_install_from_the_source_tree(tmp_path):
    env_dir = tmp_path / "venv"
    venv.EnvBuilder(system_site_packages=True, with_pip=False).create(env_dir)
    python = str(env_dir / "bin" / "python")
    # A copy of the tree as a clone holds it, since the build writes beside setup.py.
    tree = tmp_path / "src"
    copy_sources(os.environ["KALEIDOS_SOURCE_DIR"], tree)
    subprocess.run([python, "-m", "pip", "install", "--no-build-isolation", "--no-index", "-q", str(tree / "python")],
                   check=True, env=clean_env(CMAKE_BUILD_PARALLEL_LEVEL="2", PIP_NO_CACHE_DIR="1"), cwd=tmp_path)
    (file, modules, command), out = run_check(python, clean_env())
    assert file.startswith(str(env_dir)) and modules.startswith(str(env_dir)), (file, modules)
    assert command.startswith(str(env_dir)) and os.access(command, os.X_OK)
    assert out == expected()
