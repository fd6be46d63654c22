"""The shell examples of the README or a page of the manual under one
heading: each "    $ COMMAND" line with the indented lines after it, which
are what the command prints."""

import os


def readme_examples(source_dir, heading, page="README.md"):
    with open(os.path.join(source_dir, page), encoding="utf-8") as f:
        text = f.read()
    section = text.split("## " + heading, 1)[1].split("\n## ", 1)[0]
    examples, block = [], None
    for line in section.splitlines():
        if line.startswith("    $ "):
            block = [line[6:], []]
            examples.append(block)
        elif block is not None and (line.startswith("    ") or line == ""):
            block[1].append(line[4:])
        else:
            block = None
    return [(command, "\n".join(output).rstrip("\n") + "\n") for command, output in examples]
