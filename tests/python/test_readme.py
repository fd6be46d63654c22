"""The Python sessions of the README's walk and of the manual run as written:
from the repository's root (a copy of examples/ here; for the walk, its
recordings made as the walk makes them), they print what they show."""
import doctest
import logging
import os
import shlex
import shutil
import subprocess
import sys

import varnstead

SOURCE_DIR = os.path.dirname(os.path.dirname(os.path.dirname(os.path.abspath(__file__))))


def page(name):
    with open(os.path.join(SOURCE_DIR, name), encoding="utf-8") as f:
        return f.read()


def section(text, heading):
    return text.split("## " + heading, 1)[1].split("\n## ", 1)[0]


def assert_sessions_print_what_they_show(text, name, at_least):
    logging.getLogger("distributed").setLevel(logging.ERROR)
    test = doctest.DocTestParser().get_doctest(text, {}, name, name, 0)
    assert len(test.examples) >= at_least
    runner = doctest.DocTestRunner(optionflags=doctest.ELLIPSIS)
    failures = []
    runner.run(test, out=failures.append)
    assert not failures, "".join(failures)


def test_the_manual_sessions_print_what_they_show(tmp_path, monkeypatch):
    shutil.copytree(os.path.join(SOURCE_DIR, "examples"), tmp_path / "examples")
    monkeypatch.chdir(tmp_path)
    for name, at_least in (("docs/python.md", 10), ("docs/cohorts.md", 3)):
        assert_sessions_print_what_they_show(page(name), name, at_least)


def test_the_walk_sessions_print_what_they_show(tmp_path, monkeypatch):
    walk = section(page("README.md"), "From a study folder to its tables")
    monkeypatch.chdir(tmp_path)
    made = 0
    for line in walk.splitlines():
        if line.startswith("    $ make-recording "):
            words = shlex.split(line[6:].split(" | ")[0])
            subprocess.run([os.environ["VARNSTEAD_MAKE_RECORDING"], *words[1:]], check=True, capture_output=True)
            made += 1
    assert made >= 2
    assert_sessions_print_what_they_show(walk, "README.md", 4)


def indented_blocks(text):
    """A page's indented blocks, in order, without their indent."""
    blocks, current = [], []
    for line in text.splitlines():
        if line.startswith("    ") or (current and not line.strip()):
            current.append(line[4:])
        elif current:
            blocks.append("\n".join(current).strip("\n") + "\n")
            current = []
    if current:
        blocks.append("\n".join(current).strip("\n") + "\n")
    return blocks


def test_the_cohort_script_runs_as_a_script_and_prints_what_it_shows(tmp_path):
    # Dask's worker processes import the script again: run as printed, it
    # must end, and print what the manual shows.
    cohort_section = section(page("docs/cohorts.md"), "Many recordings on a Dask cluster")
    blocks = indented_blocks(cohort_section)
    script = next(index for index, block in enumerate(blocks) if 'if __name__ == "__main__":' in block)
    shutil.copytree(os.path.join(SOURCE_DIR, "examples"), tmp_path / "examples")
    (tmp_path / "cohort_example.py").write_text(blocks[script])
    package = os.path.dirname(os.path.dirname(varnstead.__file__))
    result = subprocess.run([sys.executable, "cohort_example.py"], cwd=tmp_path, capture_output=True, text=True,
                            env=dict(os.environ, PYTHONPATH=package), timeout=120)
    assert result.returncode == 0, result.stderr
    checker = doctest.OutputChecker()
    assert checker.check_output(blocks[script + 1], result.stdout, doctest.ELLIPSIS), result.stdout
    assert sorted(os.listdir(tmp_path / "cohort" / "recording")) == ["r0001.compact", "r0002.compact",
                                                                      "r0003.compact"]
