"""Writes the package's type stubs from the effect descriptions:
python -m kaleidos._stubgen OUTPUT."""

from __future__ import annotations

import dataclasses
import sys

from . import _effect

_TYPES = {"flag": "bool", "integer": "int", "color": "Tuple[int, int, int]"}

_HEAD = '''"""Type stubs of kaleidos, written by the build from the effect descriptions."""

import enum
import os
from collections.abc import Mapping
from typing import Any, Callable, Iterator, Literal, Optional, Tuple, Type, Union, overload

import numpy as np
import numpy.typing as npt

__version__: str

Frame = npt.NDArray[np.uint8]
PathLike = Union[str, "os.PathLike[str]"]

class Error(RuntimeError):
    code: int

class CommandError(Error):
    exit_status: int

class Param:
{param_fields}
    @property
    def range(self) -> Tuple[int, int]: ...
    @property
    def values(self) -> Tuple[str, ...]: ...

class Params(Mapping[str, Param]):
    def __getitem__(self, name: str) -> Param: ...
    def __iter__(self) -> Iterator[str]: ...
    def __len__(self) -> int: ...

def effects() -> list[str]: ...
def snake_name(name: str) -> str: ...
def set_max_threads(count: int) -> None: ...
def command() -> str: ...
def apply(
    effect: Union[str, Effect],
    src: PathLike,
    dst: PathLike,
    *,
    progress: Optional[Callable[[int, Optional[int]], Any]] = ...,
    frames: Optional[int] = ...,
    size: Optional[Tuple[int, int]] = ...,
    rate: Optional[float] = ...,
    settings: Optional[PathLike] = ...,
    keep_settings: bool = ...,
    overwrite: bool = ...,
    clamp: bool = ...,
    area: Optional[Tuple[int, int, int, int]] = ...,
    **params: Any,
) -> None: ...
'''

# Only __new__: a type checker takes __init__ over it, and __new__ says which
# class each name gives.
_EFFECT = '''
class Effect:
{overloads}
    @overload
    def __new__(cls, name: str, *, clamp: bool = ..., user_settings: bool = ...,
                area: Optional[Tuple[int, int, int, int]] = ..., **params: Any) -> Effect: ...
    @property
    def name(self) -> str: ...
    @property
    def title(self) -> str: ...
    @property
    def min_size(self) -> Tuple[int, int]: ...
    @property
    def frame_size(self) -> Tuple[int, int]: ...
    @property
    def clamp(self) -> bool: ...
    @property
    def params(self) -> Params: ...
    area: Optional[Tuple[int, int, int, int]]
    def set(self, **params: Any) -> Effect: ...
    def as_dict(self) -> dict[str, Any]: ...
    def process(self, frame: Frame, out: Optional[Frame] = ...) -> Frame: ...
    def __call__(self, frame: Frame, out: Optional[Frame] = ...) -> Frame: ...
    def reset(self) -> None: ...
    def reset_to_defaults(self) -> None: ...
    def load_stored(self) -> None: ...
    def keep_settings(self) -> None: ...
    def export_settings(self, path: PathLike) -> None: ...
    def import_settings(self, path: PathLike) -> None: ...
    def to_bytes(self) -> bytes: ...
    @classmethod
    def from_bytes(cls, data: bytes, name: Optional[str] = ..., **options: Any) -> Effect: ...
'''


def stubs() -> str:
    fields = "\n".join(f"    {f.name}: {f.type}" for f in dataclasses.fields(_effect.Param))
    out = [_HEAD.replace("{param_fields}", fields)]
    for cls in _effect._ENUMS.values():
        out.append(f"\nclass {cls.__name__}(enum.IntEnum):")
        out += [f"    {m.name} = {m.value}" for m in cls]
    classes = list(_effect._CLASSES.values())
    overloads = "".join(
        f"    @overload\n    def __new__(cls, name: Literal[{c._info.name!r}], *, clamp: bool = ..., "
        f"user_settings: bool = ...,\n                area: Optional[Tuple[int, int, int, int]] = ..., "
        f"**params: Any) -> {c.__name__}: ...\n"
        for c in classes)
    out.append(_EFFECT.format(overloads=overloads))
    for c in classes:
        out.append(f"\nclass {c.__name__}(Effect):")
        out.append(f"    def __new__(cls, name: Optional[str] = ..., *, clamp: bool = ..., user_settings: bool = ...,")
        out.append(f"                area: Optional[Tuple[int, int, int, int]] = ..., **params: Any) -> {c.__name__}: ...")
        out.append(f"    @classmethod")
        out.append(f"    def from_bytes(cls, data: bytes, name: Optional[str] = ..., **options: Any) -> {c.__name__}: ...")
        for binding in c._bindings.values():
            kind = binding.enum.__name__ if binding.enum else _TYPES[binding.info.kind]
            out.append(f"    {binding.name}: {kind}")
            out.append(f'    """{getattr(c, binding.name).__doc__}"""')
    return "\n".join(out) + "\n"


if __name__ == "__main__":
    with open(sys.argv[1], "w", encoding="utf-8") as f:
        f.write(stubs())
