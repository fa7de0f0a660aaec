"""Whole files through an effect, by the kaleidos command's own video handling."""

from __future__ import annotations

import os
import pty
import re
import shutil
import subprocess
from typing import Any, Callable, Optional, Tuple, Union

from ._effect import Effect, Error

# Where the build or the install put the command, relative to this package.
from ._config import COMMAND as _PACKAGE_COMMAND

_PROGRESS = re.compile(rb"frame (\d+)(?: of (\d+))?")
# The area edges go last, growing edges first, so any area comes out as asked.
_EDGES = ("EffectAreaEnabled", "Right", "Bottom", "Left", "Top")


class CommandError(Error):
    """The kaleidos command failed; exit_status is its exit code (2 usage, 3 input,
    4 output, 5 the effect refused the video, 6 the module)."""

    def __init__(self, message: str, exit_status: int):
        super().__init__(message)
        self.code = 0
        self.exit_status = exit_status


def command() -> str:
    """The kaleidos command apply runs: $KALEIDOS_COMMAND, the one built or
    installed with this package, or the first on PATH."""
    chosen = os.environ.get("KALEIDOS_COMMAND")
    if chosen:
        return chosen
    if _PACKAGE_COMMAND:
        beside = os.path.normpath(os.path.join(os.path.dirname(__file__), _PACKAGE_COMMAND))
        if os.access(beside, os.X_OK):
            return beside
    found = shutil.which("kaleidos")
    if not found:
        raise FileNotFoundError("the kaleidos command is not installed; set KALEIDOS_COMMAND to its path")
    return found


def _settings_of(fx: Effect) -> list:
    """--set arguments that give the command the settings of fx."""
    values = {binding.info.name: fx._native.get(binding.info.name) for binding in type(fx)._bindings.values()}
    order = [n for n in values if n not in _EDGES] + [n for n in _EDGES if n in values]
    args = []
    for name in order:
        args += ["--set", f"{name}={values[name]}"]
    return args


def apply(
    effect: Union[str, Effect],
    src: "os.PathLike[str] | str",
    dst: "os.PathLike[str] | str",
    *,
    progress: Optional[Callable[[int, Optional[int]], Any]] = None,
    frames: Optional[int] = None,
    size: Optional[Tuple[int, int]] = None,
    rate: Optional[float] = None,
    settings: "os.PathLike[str] | str | None" = None,
    keep_settings: bool = False,
    overwrite: bool = False,
    clamp: bool = False,
    area: Optional[Tuple[int, int, int, int]] = None,
    **params: Any,
) -> None:
    """Applies an effect to a whole video file and writes the result to dst.

    effect is a name, as Effect() takes it, or an Effect whose settings are
    used. params and area set parameters on top, as Effect() takes them. The
    kaleidos command does the work, so the files are read and written as
    `kaleidos apply` reads and writes them: the output is encoded by its
    extension; raw BGR files (.bgr, .raw) need size=(width, height) and may
    give a rate.

    progress, when given, is called as progress(frames_done, frames_total)
    while the file is processed (frames_total is None when the input does not
    say). An exception it raises stops the command and is raised again.
    frames limits the number of frames. settings names an XML or INI file to
    import first. keep_settings stores the settings used as the user's own.
    An existing dst is replaced only with overwrite=True.
    Raises ValueError for a parameter it refuses, FileNotFoundError for a
    missing input, FileExistsError for an existing output, and CommandError
    when the command fails (an output that is the input, say).
    """
    if isinstance(effect, Effect):
        fx = Effect.from_bytes(effect.to_bytes(), effect.name, clamp=clamp or effect.clamp)
    else:
        fx = Effect(effect, clamp=clamp)
    fx.set(**params)
    if area is not None:
        fx.area = area
    src, dst = os.fspath(src), os.fspath(dst)
    if not os.path.exists(src):
        raise FileNotFoundError(f"no input file {src}")
    if os.path.lexists(dst) and not overwrite:
        raise FileExistsError(f"{dst} exists; overwrite=True replaces it")

    args = [command(), "apply", fx.name, "-i", src, "-o", dst]
    if settings is not None:
        settings = os.fspath(settings)
        if not os.path.isfile(settings):
            raise FileNotFoundError(f"no settings file {settings}")
        args += ["--settings", settings]
    args += _settings_of(fx)
    if frames is not None:
        args += ["--frames", str(int(frames))]
    if size is not None:
        width, height = size
        args += ["--size", f"{int(width)}x{int(height)}"]
    if rate is not None:
        args += ["--rate", str(rate)]
    if keep_settings:
        args.append("--save")
    if overwrite:
        args.append("-y")
    if progress is None:
        args.append("--quiet")
    _run(args, progress)


def _run(args: list, progress: Optional[Callable[[int, Optional[int]], Any]]) -> None:
    # The command draws its progress line only on a terminal, so its error
    # output goes to a pseudo-terminal whose lines are read back here.
    master, slave = pty.openpty()
    try:
        proc = subprocess.Popen(args, stdin=subprocess.DEVNULL, stdout=subprocess.DEVNULL, stderr=slave,
                                close_fds=True)
    finally:
        os.close(slave)
    output = b""
    reported = -1
    try:
        while True:
            try:
                chunk = os.read(master, 65536)
            except OSError:  # EIO: the command has gone
                break
            if not chunk:
                break
            output = (output + chunk)[-65536:]
            if progress is not None:
                found = list(_PROGRESS.finditer(output[-4096:]))
                if found:
                    done, total = found[-1].groups()
                    if int(done) != reported:
                        reported = int(done)
                        progress(reported, int(total) if total else None)
    except BaseException:
        proc.kill()
        proc.wait()
        raise
    finally:
        os.close(master)
    status = proc.wait()
    if status != 0:
        lines = [ln.strip() for ln in re.split(rb"[\r\n]+", output) if ln.strip() and not _PROGRESS.search(ln)]
        message = lines[-1].decode(errors="replace") if lines else f"kaleidos apply failed with exit status {status}"
        if message.startswith("kaleidos: "):
            message = message[len("kaleidos: "):]
        raise CommandError(message, status)
