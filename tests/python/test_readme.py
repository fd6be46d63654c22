"""The README's Python section runs as written: its sessions, from the
repository's root (a copy of examples/ here), print what it shows."""
import doctest
import logging
import os
import shutil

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
