"""The effects as Python objects: parameters as attributes, frames as arrays."""

from __future__ import annotations

import enum
import operator
import os
import re
from collections.abc import Mapping
from dataclasses import dataclass
from typing import Any, Iterator, Optional, Tuple, Type

import numpy as np

from . import _kaleidos

Error = _kaleidos.Error


def snake_name(name: str) -> str:
    """The snake_case form of an automation name: "XOffset" -> "x_offset"."""
    return re.sub(r"(?<=[a-z0-9])(?=[A-Z])|(?<=[A-Z])(?=[A-Z][a-z])", "_", name).lower()


# Names compare as the host library compares them: without regard to case,
# spaces, '_' and '-'.
_folded = _kaleidos.fold_name


def _class_name(text: str) -> str:
    return "".join(part[:1].upper() + part[1:].lower() for part in re.split(r"[\s_\-]+", text) if part)


@dataclass(frozen=True)
class Param:
    """One parameter of an effect, with its range for the current frame size.

    kind is "flag", "integer", "enumeration" or "color". default and the values
    the attribute gives are bool, int, a member of enum, or an (r, g, b) tuple.
    A frame_dependent range (the area edges, Aging's scratch_height, Bump Map's
    offsets) follows the frame size; before the first frame any value is taken
    and the effect clamps it to the first frame.
    """

    name: str
    automation_name: str
    kind: str
    default: Any
    minimum: int
    maximum: int
    frame_dependent: bool
    enum: Optional[Type[enum.IntEnum]]
    help: str
    dispid: int
    key: str

    @property
    def range(self) -> Tuple[int, int]:
        """(minimum, maximum) of an integer parameter, both included."""
        return (self.minimum, self.maximum)

    @property
    def values(self) -> Tuple[str, ...]:
        """The names of an enumeration's values, else ()."""
        return tuple(m.name for m in self.enum) if self.enum else ()


# One IntEnum class per enumeration of the type library, shared by every
# parameter that has it.
_ENUMS: dict = {}


def _enum_for(info) -> Optional[Type[enum.IntEnum]]:
    if info.kind != "enumeration":
        return None
    type_name = info.enum_name or info.name
    name = _class_name(type_name)
    cls = _ENUMS.get(name)
    if cls is None:
        cls = enum.IntEnum(name, list(info.values), module="kaleidos")
        cls.__doc__ = f"The values of {type_name}."
        _ENUMS[name] = cls
    return cls


class _Binding:
    """What the Python layer knows of one parameter: names and conversions."""

    __slots__ = ("info", "name", "enum")

    def __init__(self, info):
        self.info = info
        self.name = snake_name(info.name)
        self.enum = _enum_for(info)

    def to_python(self, value: int) -> Any:
        kind = self.info.kind
        if kind == "flag":
            return value > 0
        if kind == "color":
            return _kaleidos.unpack_color(value)
        if kind == "enumeration":
            try:
                return self.enum(value)
            except ValueError:
                return value  # a stored value outside the enumeration, as settings may hold
        return value

    def to_stored(self, value: Any, current, clamp: bool, range_known: bool = True) -> int:
        """The stored integer for a Python value; raises TypeError or ValueError.

        Without range_known (a frame-dependent parameter before the first frame)
        the effect clamps the value once it knows the frame size."""
        kind = self.info.kind
        if kind == "color":
            return _color(self.name, value)
        if kind == "enumeration":
            return int(self._member(value))
        if isinstance(value, float) or not hasattr(value, "__index__"):
            raise TypeError(f"{self.name} takes {'a bool' if kind == 'flag' else 'an int'}, not {type(value).__name__}")
        number = operator.index(value)
        low, high = (0, 1) if kind == "flag" else (current.minimum, current.maximum)
        if kind == "flag" or (current.clamped and range_known):
            if not low <= number <= high:
                if not clamp:
                    raise ValueError(f"{self.name} {number} is outside {low}..{high}")
                number = min(max(number, low), high)
        if not -(2**31) <= number < 2**31:
            if not clamp:
                raise ValueError(f"{self.name} {number} does not fit in 32 bits")
            number = max(-(2**31), min(number, 2**31 - 1))
        return number

    def _member(self, value: Any) -> enum.IntEnum:
        if isinstance(value, str):
            for member in self.enum:
                if _folded(member.name) == _folded(value):
                    return member
        elif not isinstance(value, float) and hasattr(value, "__index__"):
            try:
                return self.enum(operator.index(value))
            except ValueError:
                pass
        names = ", ".join(f"{m.name} ({m.value})" for m in self.enum)
        raise ValueError(f"{self.name} takes one of {names}; not {value!r}")

    def param(self, current) -> Param:
        return Param(
            name=self.name,
            automation_name=self.info.name,
            kind=self.info.kind,
            default=self.to_python(self.info.default),
            minimum=current.minimum,
            maximum=current.maximum,
            frame_dependent=self.info.frame_dependent,
            enum=self.enum,
            help=self.info.help,
            dispid=self.info.dispid,
            key=self.info.key,
        )


def _color(name: str, value: Any) -> int:
    try:
        r, g, b = value
        parts = [operator.index(c) for c in (r, g, b)]
    except (TypeError, ValueError):
        raise TypeError(f"{name} takes an (r, g, b) tuple, not {value!r}") from None
    if not all(0 <= c <= 255 for c in parts):
        raise ValueError(f"{name} {tuple(parts)}: red, green and blue are 0..255")
    return _kaleidos.pack_color(*parts)


class Params(Mapping):
    """The parameters of an effect by snake_case name, in the module's order.

    Each value is a Param; ranges that follow the frame size are those for the
    frames processed last (or the default geometry before the first).
    """

    def __init__(self, fx: "Effect"):
        self._fx = fx

    def __getitem__(self, name: str) -> Param:
        binding = type(self._fx)._binding(name, KeyError)
        return binding.param(self._fx._native.current_param(binding.info.name))

    def __iter__(self) -> Iterator[str]:
        return iter(type(self._fx)._bindings)

    def __len__(self) -> int:
        return len(type(self._fx)._bindings)

    def __repr__(self) -> str:
        return f"<params of {self._fx.name}: {', '.join(self)}>"


class Effect:
    """One of the seven effects, working on NumPy frames.

    Effect("lens", refraction=40) opens the Lens effect and sets its
    parameters; the name is the short one ("glasstile"), the title ("Glass
    Tile") or snake_case ("glass_tile"), without regard to case. Each
    parameter is an attribute (fx.refraction) by its snake_case name; the
    automation names ("Refraction") are accepted too. fx.params describes
    them. A value outside a parameter's range raises ValueError, unless the
    effect was opened with clamp=True, which stores the nearest value instead.

    area=(left, top, right, bottom) restricts the effect to that rectangle,
    in pixels from the top-left corner, right and bottom excluded.

    The user's stored settings are left as they were: the effect starts from
    the defaults. user_settings=True starts from the stored settings instead
    and stores the settings back when the effect goes; keep_settings() stores
    them now.

    An Effect is processed by one thread at a time (calls from several
    threads wait for each other); different effects run on different threads
    at once, since a frame lets go of the GIL.
    """

    _info = None
    _bindings: dict = {}
    _folded_names: dict = {}
    __slots__ = ("_native", "_clamp", "__weakref__")

    def __new__(cls, name: Optional[str] = None, **kwargs):
        if cls is Effect:
            if name is None:
                raise TypeError("Effect() needs the name of an effect")
            cls = _class_for(name)
        return object.__new__(cls)

    def __init__(self, name: Optional[str] = None, *, clamp: bool = False, user_settings: bool = False,
                 area: Optional[Tuple[int, int, int, int]] = None, **params: Any):
        if type(self) is Effect:
            raise TypeError("Effect() needs the name of an effect")
        info = type(self)._info
        if name is not None and _find(name).name != info.name:
            raise ValueError(f"{name!r} is not the {info.title} effect")
        object.__setattr__(self, "_clamp", bool(clamp))
        for key in params:
            type(self)._binding(key, TypeError)
        object.__setattr__(self, "_native", _kaleidos.Effect(info.name, user_settings))
        for key, value in params.items():
            self._set(key, value)
        if area is not None:
            self.area = area

    # ---- Identity --------------------------------------------------------
    @property
    def name(self) -> str:
        """The short name: "lens", "glasstile"."""
        return type(self)._info.name

    @property
    def title(self) -> str:
        """The title: "Glass Tile"."""
        return type(self)._info.title

    @property
    def min_size(self) -> Tuple[int, int]:
        """(width, height) of the smallest frame the effect takes."""
        info = type(self)._info
        return (info.min_width, info.min_height)

    @property
    def frame_size(self) -> Tuple[int, int]:
        """(width, height) of the frames processed last, (0, 0) before the first."""
        return self._native.frame_size

    @property
    def clamp(self) -> bool:
        """Whether values outside a range are clamped instead of refused."""
        return self._clamp

    # ---- Parameters ------------------------------------------------------
    @property
    def params(self) -> Params:
        """The parameters: a mapping from snake_case name to Param."""
        return Params(self)

    @classmethod
    def _binding(cls, name: str, error: type) -> _Binding:
        binding = cls._folded_names.get(_folded(name))
        if binding is None:
            close = _kaleidos.closest_names(snake_name(name), list(cls._bindings))
            hint = f"did you mean {close}?" if close else f"it has {', '.join(cls._bindings)}"
            raise error(f"the {cls._info.title} effect has no parameter {name!r}; {hint}")
        return binding

    def _get(self, name: str) -> Any:
        binding = type(self)._binding(name, AttributeError)
        return binding.to_python(self._native.get(binding.info.name))

    def _set(self, name: str, value: Any) -> None:
        binding = type(self)._binding(name, AttributeError)
        native = self._native
        current = native.current_param(binding.info.name)
        range_known = not binding.info.frame_dependent or native.frame_size != (0, 0)
        stored = binding.to_stored(value, current, self._clamp, range_known)
        before = native.get(binding.info.name)
        _, _, clamped, _, message = native.set(binding.info.name, stored)
        if clamped and not self._clamp:
            native.set(binding.info.name, before)
            raise ValueError(message or f"{binding.name} {stored} is outside {current.minimum}..{current.maximum}")

    def __getattr__(self, name: str) -> Any:
        if name.startswith("_"):
            raise AttributeError(name)
        return self._get(name)

    def __setattr__(self, name: str, value: Any) -> None:
        if name.startswith("_") or isinstance(getattr(type(self), name, None), property):
            object.__setattr__(self, name, value)
        else:
            self._set(name, value)

    def set(self, **params: Any) -> "Effect":
        """Sets several parameters by name; returns the effect."""
        for key in params:
            type(self)._binding(key, TypeError)
        for key, value in params.items():
            self._set(key, value)
        return self

    def as_dict(self) -> dict:
        """The current value of every parameter, by snake_case name."""
        return {name: binding.to_python(self._native.get(binding.info.name)) for name, binding in type(self)._bindings.items()}

    @property
    def area(self) -> Optional[Tuple[int, int, int, int]]:
        """(left, top, right, bottom) of the effect area when it is on, else None.

        Set a tuple to restrict the effect to that rectangle (in pixels from the
        top-left corner, right and bottom excluded), None to cover the frame.
        """
        if not self._get("EffectAreaEnabled"):
            return None
        return tuple(self._native.get(n) for n in ("Left", "Top", "Right", "Bottom"))

    @area.setter
    def area(self, value: Optional[Tuple[int, int, int, int]]) -> None:
        if value is None:
            self._set("EffectAreaEnabled", False)
            return
        try:
            left, top, right, bottom = (operator.index(v) for v in value)
        except (TypeError, ValueError):
            raise TypeError(f"area takes (left, top, right, bottom) in pixels, not {value!r}") from None
        if not (0 <= left < right and 0 <= top < bottom):
            raise ValueError(f"area {value!r} is empty or starts left of or above the frame")
        width, height = self.frame_size
        if width and (right > width or bottom > height) and not self._clamp:
            raise ValueError(f"area {value!r} goes beyond the {width}x{height} frame")
        self._native.set_area(*(max(-(2**31), min(v, 2**31 - 1)) for v in (left, top, right, bottom)))

    # ---- Frames ----------------------------------------------------------
    def process(self, frame: np.ndarray, out: Optional[np.ndarray] = None) -> np.ndarray:
        """Runs one frame through the effect and returns the result.

        frame is a uint8 array of shape (H, W, 3) in OpenCV's BGR order,
        (H, W, 4) BGRA with the alpha carried through, or (H, W) gray, which
        passes through unchanged; top row first, any strides. The result is a
        new array unless out (an array of the same shape) is given; out may be
        frame itself. A frame of another size than the last restarts the
        effect's history.
        """
        if not isinstance(frame, np.ndarray):
            frame = np.asarray(frame)
        if out is None:
            if frame.dtype != np.uint8:
                raise TypeError(f"the frame must be a uint8 array, not {frame.dtype}")
            out = np.empty(frame.shape, dtype=np.uint8)
        elif not isinstance(out, np.ndarray):
            raise TypeError(f"out must be a NumPy array, not {type(out).__name__}")
        self._native.process(frame, out)
        return out

    __call__ = process

    def reset(self) -> None:
        """Restarts the effect's history (Dizzy's trail, Rain's drops, Aging's scratches), as after a seek."""
        self._native.reset()

    # ---- Settings --------------------------------------------------------
    def reset_to_defaults(self) -> None:
        """Puts every parameter back to its default."""
        self._native.reset_to_defaults()

    def load_stored(self) -> None:
        """Takes the user's stored settings."""
        self._native.load_stored()

    def keep_settings(self) -> None:
        """Makes the current settings the user's stored ones, now and when the effect goes."""
        self._native.keep_settings()

    def export_settings(self, path: "os.PathLike[str] | str") -> None:
        """Writes the settings to an XML file."""
        self._native.export_settings(os.fspath(path))

    def import_settings(self, path: "os.PathLike[str] | str") -> None:
        """Reads the settings from an XML file, or an INI file when it is not XML."""
        path = os.fspath(path)
        if not os.path.isfile(path):
            raise FileNotFoundError(f"no settings file {path}")
        self._native.import_settings(path)

    def to_bytes(self) -> bytes:
        """The settings in the module's binary form, as from_bytes takes them."""
        return self._native.save_to_memory()

    @classmethod
    def from_bytes(cls, data: bytes, name: Optional[str] = None, **options: Any) -> "Effect":
        """An effect with the settings of to_bytes().

        On Effect itself name says which effect it is: Effect.from_bytes(data,
        "lens"); on an effect's class (kaleidos.Lens) it is not needed.
        options are those of the constructor (clamp, user_settings).
        """
        if cls is Effect:
            if name is None:
                raise TypeError("Effect.from_bytes() needs the name of the effect")
            cls = _class_for(name)
        fx = cls(**options)
        fx._native.load_from_memory(data)
        return fx

    def __reduce__(self):
        # Pickled as name and settings, so an effect can be sent to another
        # process (Ray, Dask); its history starts afresh there.
        return (_restore, (self.name, self.to_bytes(), self._clamp))

    def __repr__(self) -> str:
        values = ", ".join(f"{k}={v!r}" for k, v in self.as_dict().items())
        return f"kaleidos.{type(self).__name__}({values})"


def _restore(name: str, data: bytes, clamp: bool) -> Effect:
    return Effect.from_bytes(data, name, clamp=clamp)


def _find(name: str):
    try:
        return _kaleidos.find_effect(name)
    except Error as e:
        raise ValueError(str(e)) from None


def _make_property(binding: _Binding) -> property:
    info = binding.info
    doc = info.help
    if binding.enum is not None:
        doc += f" One of kaleidos.{binding.enum.__name__}."
    elif info.kind == "integer" and info.clamped:
        doc += f" {info.minimum}..{info.maximum}" + (" for the frame size" if info.frame_dependent else "") + "."
    elif info.kind == "color":
        doc += " An (r, g, b) tuple."
    return property(lambda self: self._get(info.name), lambda self, v: self._set(info.name, v), doc=doc)


_CLASSES: dict = {}


def _class_for(name: str) -> type:
    return _CLASSES[_find(name).name]


def _build_classes() -> None:
    for info in _kaleidos.effects():
        bindings = {}
        for p in info.params:
            binding = _Binding(p)
            bindings[binding.name] = binding
        namespace = {
            "__slots__": (),
            "__doc__": f"The {info.title} effect ({info.display_name}).\n\n"
            + "Parameters:\n"
            + "\n".join(f"    {s.name}: {s.info.help}" for s in bindings.values()),
            "__module__": "kaleidos",
            "_info": info,
            "_bindings": bindings,
            "_folded_names": {_folded(s.info.name): s for s in bindings.values()},
        }
        for binding in bindings.values():
            namespace[binding.name] = _make_property(binding)
        _CLASSES[info.name] = type(_class_name(info.title), (Effect,), namespace)


def effects() -> list:
    """The names of the seven effects, as Effect() and apply() take them."""
    return [info.name for info in _kaleidos.effects()]


_build_classes()
