import os
from typing import Literal, Optional, TypedDict, Union

_Path = Union[str, bytes, os.PathLike]

class HeaderInfo(TypedDict):
    path: str
    size: int
    records: int
    partial_bytes: int
    header: bytes
    text: str
    start_time_field: Optional[str]
    start_time: Optional[int]
    no_start_time: str

def convert(
    log: _Path,
    level: Literal["full", "compact"] = "full",
    *,
    companion: Optional[_Path] = None,
    time_base: Optional[int] = None,
    sample_offset: float = 0.0,
    sample_scale: float = 1.0,
    path_limit: int = 16777215,
    path_resolution: int = 1,
) -> bytes: ...
def recording_start(folder: _Path) -> int: ...
def read_header(log: _Path) -> HeaderInfo: ...
def recording_conversions(
    folder: _Path, level: Literal["full", "compact"] = "full"
) -> tuple[list[tuple[str, str, str]], str]: ...
