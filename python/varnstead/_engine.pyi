import os

import numpy as np
from typing import Any, Literal, Optional, TypedDict, Union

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
    unit: str
    unit_settings: str

class RecordingIdentity(TypedDict):
    recording: str
    unit: str
    unit_settings: str

__version__: str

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
def _default_path_limit(path_resolution: int) -> int: ...
def recording_start(folder: _Path) -> int: ...
def read_header(log: _Path) -> HeaderInfo: ...
def recording_conversions(
    folder: _Path, level: Literal["full", "compact"] = "full"
) -> tuple[list[tuple[str, str, str]], str, str]: ...
def _write_output(path: _Path, data: bytes, *, force: bool = False) -> bool: ...
def _recording_name(folder: _Path) -> str: ...

# Behind varnstead.samples, read, epochs and calibrate (see _frames.py).
_Axes = Union[list[float], tuple[float, float, float]]

# What the account takes from the caller: the calibration's (source, error
# before, error after, why a fit was not used) and the entries passed over
# that may have been logs, as (name, why).
_CalibrationAccount = tuple[str, float, float, str]
_PassedOver = list[tuple[str, str]]

def _recording_logs(log_or_folder: _Path, with_passed_over: bool = False) -> tuple[Any, ...]: ...
def _named_logs(logs: list[_Path]) -> list[str]: ...
def _recording_identity(log_or_folder: _Path, logs: list[str]) -> RecordingIdentity: ...
def _samples(
    logs: list[str], offset: Optional[_Axes] = None, scale: Optional[_Axes] = None,
    from_ns: Optional[int] = None, to_ns: Optional[int] = None,
    calibration: _CalibrationAccount = ..., passed_over: _PassedOver = ...,
) -> tuple[np.ndarray, np.ndarray, np.ndarray, np.ndarray, dict]: ...
def _resampled(
    logs: list[str], rate_hz: int, offset: Optional[_Axes] = None, scale: Optional[_Axes] = None,
    from_ns: Optional[int] = None, to_ns: Optional[int] = None,
    calibration: _CalibrationAccount = ..., passed_over: _PassedOver = ...,
) -> tuple[np.ndarray, np.ndarray, np.ndarray, np.ndarray, dict]: ...
def _autocalibrate(
    logs: list[str], initial_offset: Optional[_Axes] = None, initial_scale: Optional[_Axes] = None,
    from_ns: Optional[int] = None, to_ns: Optional[int] = None,
) -> dict: ...
def _epochs(
    logs: list[str], length_ns: int, offset: _Axes, scale: _Axes,
    from_ns: Optional[int] = None, to_ns: Optional[int] = None, arm_angle: bool = True, threads: int = 1,
    calibration: _CalibrationAccount = ..., passed_over: _PassedOver = ...,
) -> tuple[dict[str, np.ndarray], list[tuple[int, int]], dict]: ...
def _counts(
    logs: list[str], epoch_ns: int, offset: _Axes, scale: _Axes,
    from_ns: Optional[int] = None, to_ns: Optional[int] = None, timezone: str = "UTC", align: str = "clock",
    gain: str = "published", resample: Optional[str] = None, count_axis: str = "y", nonwear: Optional[str] = None,
    sleep: Optional[str] = None, cut_points: Union[None, str, list[float]] = None, threads: int = 1,
    calibration: _CalibrationAccount = ..., passed_over: _PassedOver = ...,
) -> tuple[dict[str, Any], bool, int, dict[str, Any]]: ...
def _time_zone(name: str) -> tuple[str, Optional[int]]: ...
def _nights(
    logs: list[str], name: str, offset: _Axes, scale: _Axes, timezone: str, night_from_ns: int, night_hours: float,
    sleep_diary: Optional[str] = None, from_ns: Optional[int] = None, to_ns: Optional[int] = None, threads: int = 1,
    calibration: _CalibrationAccount = ..., passed_over: _PassedOver = ...,
) -> dict[str, Any]: ...
def _night_columns() -> list[str]: ...
def _sleep_diary_recordings(path: str) -> list[str]: ...
def _account_columns() -> list[str]: ...
def _calibration_file(path: _Path) -> tuple[list[float], list[float]]: ...
def _calibration_json(text: str) -> tuple[list[float], list[float]]: ...
def _activity(
    logs: list[str], name: str, offset: Optional[_Axes] = None, scale: Optional[_Axes] = None, *,
    epoch_ns: int, cut_points_mg: _Axes, bout_ns: int, bout_share: float, valid_day_hours: float,
    lx_step_ns: int, nonwear_range_mg: float, nonwear_sd_mg: float,
    timezone: str, threads: int, from_ns: Optional[int] = None, to_ns: Optional[int] = None,
    calibration_source: Literal["file", "device"] = "device", passed_over: _PassedOver = ...,
) -> dict: ...
def _check_activity_options(epoch_ns: int, cut_points_mg: _Axes, bout_ns: int, bout_share: float,
                            valid_day_hours: float, lx_step_ns: int, nonwear_range_mg: float,
                            nonwear_sd_mg: float, timezone: str) -> None: ...
def _epoch_divides_an_hour(epoch_ns: int) -> bool: ...
_day_epoch_rule: str
def _day_columns() -> list[str]: ...
def _summary_columns() -> list[str]: ...
