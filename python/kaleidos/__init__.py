"""Kaleidos: seven real-time video effects on NumPy frames.

    import kaleidos
    fx = kaleidos.Effect("lens", refraction=40)
    out = fx(frame)          # frame: uint8 (H, W, 3) BGR, (H, W, 4) BGRA or (H, W) gray

The effects are Aging, Bump Map, Dizzy, Glass Tile, Lens, Maze and Rain;
effects() lists their names and each has a class of its own (kaleidos.Lens).
apply() runs a whole video file through one.
"""

from ._kaleidos import set_max_threads
from ._effect import Effect, Error, Param, Params, effects, snake_name, _CLASSES, _ENUMS
from ._apply import CommandError, apply, command

from ._config import VERSION as __version__

globals().update({cls.__name__: cls for cls in _CLASSES.values()})
globals().update(_ENUMS)

__all__ = ["Effect", "Error", "CommandError", "Param", "Params", "apply", "command", "effects",
           "set_max_threads", "snake_name",
           *(cls.__name__ for cls in _CLASSES.values()), *_ENUMS]
del _CLASSES, _ENUMS
