"""The README's Python section runs as written: its sessions, from the
repository's root (a copy of examples/ here), print what it shows."""
import doctest
import logging
import os
import shutil
import subprocess
import sys

import varnstead

SOURCE_DIR = os.path.dirname(os.path.dirname(os.path.dirname(os.path.abspath(__file__))))


def python_section():
    with open(os.path.join(SOURCE_DIR, "README.md"), encoding="utf-8") as readme:
        text = readme.read()
    return text.split("## Using the library from Python", 1)[1].split("\n## ", 1)[0]


def test_the_readme_sessions_print_what_it_shows(tmp_path, monkeypatch):
    shutil.copytree(os.path.join(SOURCE_DIR, "examples"), tmp_path / "examples")
    monkeypatch.chdir(tmp_path)
    logging.getLogger("distributed").setLevel(logging.ERROR)
    test = doctest.DocTestParser().get_doctest(python_section(), {}, "README", "README.md", 0)
    assert len(test.examples) >= 10
    runner = doctest.DocTestRunner(optionflags=doctest.ELLIPSIS)
    failures = []
    runner.run(test, out=failures.append)
    assert not failures, "".join(failures)


def indented_blocks(text):
    """The README's indented blocks, in order, without their indent."""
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


def test_the_readme_cohort_script_runs_as_a_script_and_prints_what_it_shows(tmp_path):
    # Dask's worker processes import the script again: run as printed, it
    # must end, and print what the README shows.
    cohort_section = python_section().split("### Many recordings on a Dask cluster", 1)[1]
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
