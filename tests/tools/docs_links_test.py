"""Every relative link of the README and the manual (docs/) leads to a file
of the repository and, where it names one, to a heading of that file (its
anchor as the repository's web view makes it: lower case, punctuation but
hyphens dropped, spaces as hyphens).

CTest passes VARNSTEAD_SOURCE_DIR in the environment.
"""

import glob
import os
import re
import sys
import unittest

SOURCE_DIR = os.environ.get("VARNSTEAD_SOURCE_DIR",
                            os.path.dirname(os.path.dirname(os.path.dirname(os.path.abspath(__file__)))))
LINK = re.compile(r"\]\(([^)\s]+)\)")


def anchor(heading):
    text = heading.strip().lower().replace("`", "")
    return re.sub(r"[^\w\- ]", "", text).replace(" ", "-")


def anchors(path):
    with open(path, encoding="utf-8") as f:
        lines = f.read().splitlines()
    found, fenced = set(), False
    for line in lines:
        if line.startswith("```"):
            fenced = not fenced
        elif not fenced and re.match(r"#+ ", line):
            found.add(anchor(line.lstrip("#")))
    return found


def pages():
    return [os.path.join(SOURCE_DIR, "README.md")] + sorted(glob.glob(os.path.join(SOURCE_DIR, "docs", "*.md")))


class Links(unittest.TestCase):
    def test_every_relative_link_resolves(self):
        broken = []
        for page in pages():
            with open(page, encoding="utf-8") as f:
                text = f.read()
            for target in LINK.findall(text):
                if re.match(r"[a-z]+:", target):
                    continue
                path, _, fragment = target.partition("#")
                resolved = os.path.normpath(os.path.join(os.path.dirname(page), path)) if path else page
                name = os.path.relpath(page, SOURCE_DIR)
                if not os.path.exists(resolved):
                    broken.append(f"{name}: {target}: no such file")
                elif fragment and resolved.endswith(".md") and fragment not in anchors(resolved):
                    broken.append(f"{name}: {target}: no such heading")
        self.assertEqual(broken, [])

    def test_the_anchor_rule(self):
        for heading, expected in (("The arm's angle (`anglez_deg`)", "the-arms-angle-anglez_deg"),
                                  ("`varnstead days`", "varnstead-days"),
                                  ("Using the library from CMake", "using-the-library-from-cmake")):
            with self.subTest(heading=heading):
                self.assertEqual(anchor(heading), expected)


if __name__ == "__main__":
    unittest.main(argv=[sys.argv[0], "-v", *sys.argv[1:]])
