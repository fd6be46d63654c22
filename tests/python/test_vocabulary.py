"""One vocabulary: every table the tool writes and the frame Python gives
for the same call hold the same columns, in the same order, each of the same
kind (an instant, a date, a flag, a count, a number or a text)."""
import csv
import datetime
import io
import json
import re
import subprocess
import warnings

import pandas as pd
import pytest

import varnstead
from conftest import built

GIVEN = dict(sample_offset=0, sample_scale=4096)
GIVEN_OPTIONS = ["--sample-offset", "0", "--sample-scale", "4096"]
INSTANT = re.compile(r"^\d{4}-\d\d-\d\dT\d\d:\d\d:\d\d\.\d{3}[+-]\d\d:\d\d$")
DATE = re.compile(r"^\d{4}-\d\d-\d\d$")
WHOLE = re.compile(r"^-?\d+$")
NUMBER = re.compile(r"^-?\d+(\.\d+)?$")


@pytest.fixture(scope="module")
def recording(tmp_path_factory):
    folder = tmp_path_factory.mktemp("vocabulary") / "p01"
    subprocess.run([built("VARNSTEAD_MAKE_RECORDING"), str(folder), "activity", "--rate", "40", "--days", "2"],
                   check=True, capture_output=True)
    return str(folder)


def frame_of(table):
    """A frame, or a summary row as a one-row frame, its index as columns."""
    if isinstance(table, dict):
        return pd.DataFrame([table])
    return table.reset_index() if any(table.index.names) else table


def python_kind(column):
    if isinstance(column.dtype, pd.DatetimeTZDtype):
        return "instant"
    if column.dtype == bool or str(column.dtype) == "boolean":
        return "flag"
    if pd.api.types.is_integer_dtype(column.dtype):
        return "count"
    if pd.api.types.is_float_dtype(column.dtype):
        return "number"
    values = [value for value in column if value is not None and not pd.isna(value)]
    if not values:
        return "empty"
    if all(isinstance(value, datetime.date) and not isinstance(value, datetime.datetime) for value in values):
        return "date"
    return "text" if all(isinstance(value, str) for value in values) else "mixed"


def tool_kinds(texts):
    """The kinds a column of the tool's CSV may be of, by its cells."""
    values = [text for text in texts if text != ""]
    if not values:
        return {"empty", "instant", "flag", "count", "number", "date", "text"}
    if all(INSTANT.match(text) for text in values):
        return {"instant"}
    if all(DATE.match(text) for text in values):
        return {"date"}
    if all(text in ("0", "1") for text in values):
        return {"flag", "count", "number"}
    if all(WHOLE.match(text) for text in values):
        return {"count", "number"}
    if all(NUMBER.match(text) for text in values):
        return {"number"}
    return {"text"}


def json_kinds(values):
    """The kinds a column of the tool's JSON may be of: its flags are true or
    false, its counts whole numbers."""
    values = [value for value in values if value is not None]
    if not values:
        return {"empty", "instant", "flag", "count", "number", "date", "text"}
    if all(isinstance(value, bool) for value in values):
        return {"flag"}
    if all(isinstance(value, int) and not isinstance(value, bool) for value in values):
        return {"count", "number"}
    if all(isinstance(value, (int, float)) and not isinstance(value, bool) for value in values):
        return {"number"}
    if all(isinstance(value, str) for value in values):
        return tool_kinds(values)
    return {"mixed"}


WITH_JSON = {"days", "summary", "counts"}

COMMANDS = [
    ("samples", ["--to", "2015-06-01T08:00:01Z"], lambda folder: varnstead.samples(folder, end="2015-06-01T08:00:01Z")),
    ("epochs", GIVEN_OPTIONS, lambda folder: varnstead.epochs(folder, **GIVEN)),
    ("sleep", GIVEN_OPTIONS, lambda folder: varnstead.sleep(folder, **GIVEN)),
    ("days", GIVEN_OPTIONS, lambda folder: varnstead.days(folder, **GIVEN)),
    ("summary", GIVEN_OPTIONS, lambda folder: varnstead.summary(folder, **GIVEN)),
    ("counts", GIVEN_OPTIONS, lambda folder: varnstead.counts(folder, **GIVEN)),
]


@pytest.mark.parametrize("command,options,call", COMMANDS, ids=[command for command, _, _ in COMMANDS])
def test_the_tool_and_python_name_and_type_each_column_alike(recording, command, options, call):
    result = subprocess.run([built("VARNSTEAD_TOOL"), command, recording, "-q", *options], capture_output=True,
                            text=True)
    assert result.returncode == 0, result.stderr
    written = list(csv.reader(io.StringIO(result.stdout)))
    with warnings.catch_warnings():
        warnings.simplefilter("ignore")
        frame = frame_of(call(recording))
    assert list(frame.columns) == written[0]
    objects = None
    if command in WITH_JSON:
        as_json = subprocess.run([built("VARNSTEAD_TOOL"), command, recording, "-q", "--format", "json", *options],
                                 capture_output=True, text=True)
        objects = json.loads(as_json.stdout)
    for index, name in enumerate(written[0]):
        kind = python_kind(frame[name])
        allowed = tool_kinds([row[index] for row in written[1:]])
        if objects is not None:
            allowed &= json_kinds([row[name] for row in objects])
        assert kind in allowed | {"empty"}, f"{command} {name}: Python {kind}, the tool {sorted(allowed)}"
