"""docs/code.md's "The code" against the source tree and the test labels.

The section's first code block is the map of the tree: one folder a line, "name/" first,
two spaces of indent per level (a folder inside the one above it). It is true when
- every folder it names exists,
- every folder holding sources (.cpp, .h, .py) is named (hidden folders, __pycache__ and
  build trees, i.e. folders with a CMakeCache.txt, are not part of the tree),
- every label ctest knows (`ctest --print-labels` in the build tree) is in the section
  as `label`.

ctest runs it (label docs) with SOURCE_DIR, BUILD_DIR and CTEST_COMMAND in the environment:
    python3 -m unittest -v code_map_test
"""

import os
import re
import subprocess
import tempfile
import unittest
from pathlib import Path

SECTION_TITLE = "## The code"
SOURCE_SUFFIXES = {".cpp", ".h", ".py"}
# "  name/   what it holds": the indent gives the level, the name the folder.
FOLDER_LINE = re.compile(r"^( *)([A-Za-z0-9_.+-]+)/(?:\s|$)")


def code_section(text):
    """The text of the section from its title to the next "## " title."""
    lines = text.splitlines()
    try:
        start = lines.index(SECTION_TITLE)
    except ValueError:
        raise ValueError(f"no line '{SECTION_TITLE}'") from None
    end = next((i for i in range(start + 1, len(lines)) if lines[i].startswith("## ")),
               len(lines))
    return lines[start + 1:end]


def split_code_blocks(section):
    """(lines of the first fenced block, lines outside every fenced block)."""
    first, outside, block, inside = None, [], [], False
    for line in section:
        if line.startswith("```"):
            if inside and first is None:
                first = block
            inside, block = not inside, []
        elif inside:
            block.append(line)
        else:
            outside.append(line)
    if first is None:
        raise ValueError("the section has no code block with the map of the tree")
    return first, outside


def named_folders(map_lines):
    """The folder paths the map names, e.g. "goe_model/ensemble"; raises on a bad indent."""
    folders, parents = [], []
    for number, line in enumerate(map_lines, 1):
        match = FOLDER_LINE.match(line)
        if not match:
            continue  # a line continuing the description above
        indent, name = len(match.group(1)), match.group(2)
        if indent % 2 or indent // 2 > len(parents):
            raise ValueError(f"map line {number}: '{name}/' indented by {indent} spaces "
                             f"under {len(parents)} open folder levels")
        parents = parents[:indent // 2] + [name]
        folders.append("/".join(parents))
    return folders


def source_folders(root):
    """Every folder under root (relative, '/'-separated) that holds a source file."""
    found = set()
    for folder, subfolders, files in os.walk(root):
        if "CMakeCache.txt" in files or Path(folder).name == "CMakeFiles":
            subfolders[:] = []  # a build tree inside the source tree
            continue
        subfolders[:] = [s for s in subfolders if not s.startswith(".") and s != "__pycache__"]
        if any(Path(f).suffix in SOURCE_SUFFIXES for f in files):
            relative = Path(folder).relative_to(root).as_posix()
            if relative != ".":
                found.add(relative)
    return found


def listed_labels(outside_lines):
    return set(re.findall(r"`([^`\s]+)`", "\n".join(outside_lines)))


def ctest_labels(ctest, build_dir):
    """The labels of the tests of build_dir, as `ctest --print-labels` prints them."""
    result = subprocess.run([ctest, "--print-labels"], cwd=build_dir, capture_output=True,
                            text=True, check=True)
    lines = result.stdout.splitlines()
    if "All Labels:" not in [line.strip() for line in lines]:
        raise ValueError(f"ctest --print-labels in {build_dir} printed no label list:\n"
                         + result.stdout)
    start = [line.strip() for line in lines].index("All Labels:")
    return {line.strip() for line in lines[start + 1:] if line.strip()}


def problems(doc_text, root, labels):
    """What in the document's "The code" is untrue of the tree at root and the labels."""
    map_lines, outside = split_code_blocks(code_section(doc_text))
    named = named_folders(map_lines)
    found = []
    for folder in named:
        if not (Path(root) / folder).is_dir():
            found.append(f"names {folder}/, which is not a folder of the tree")
    for folder in sorted(source_folders(root) - set(named)):
        found.append(f"does not name {folder}/, which holds sources")
    for label in sorted(labels - listed_labels(outside)):
        found.append(f"does not list the test label `{label}`")
    return found


class CodeSection(unittest.TestCase):
    def test_the_code_is_true_of_the_tree_and_the_labels(self):
        source_dir = Path(os.environ["SOURCE_DIR"])
        document = source_dir / "docs" / "code.md"
        labels = ctest_labels(os.environ["CTEST_COMMAND"], os.environ["BUILD_DIR"])
        self.assertIn("docs", labels)  # this test's own label: the list was read
        found = problems(document.read_text(encoding="utf-8"), source_dir, labels)
        self.assertEqual(found, [], f"{document}, section '{SECTION_TITLE}':\n  "
                         + "\n  ".join(found))


GOOD_DOCUMENT = """# A suite

## The code

```
lib/         the library
  kernels/   its kernels,
             described on two lines
tools/       no sources, still a folder
tests/       the tests
```

Test labels: `unit`, `slow` (the long cases).

## Next
"""


class CheckerFindsFaults(unittest.TestCase):
    """The checker on a small tree, against documents that are wrong in one way each."""

    def setUp(self):
        self.tree = tempfile.TemporaryDirectory()
        root = Path(self.tree.name)
        for source in ["lib/a.cpp", "lib/kernels/k.h", "tests/t.py",
                       "lib/__pycache__/a.py", ".hidden/h.py", "build/CMakeFiles/id.cpp"]:
            (root / source).parent.mkdir(parents=True, exist_ok=True)
            (root / source).write_text("")
        (root / "tools").mkdir()
        (root / "build/CMakeCache.txt").write_text("")
        self.labels = {"unit", "slow"}

    def tearDown(self):
        self.tree.cleanup()

    def test_the_good_document_passes(self):
        self.assertEqual(problems(GOOD_DOCUMENT, self.tree.name, self.labels), [])

    def test_each_wrong_document_is_named_for_its_fault(self):
        cases = [
            ("a folder with sources left out",
             GOOD_DOCUMENT.replace("  kernels/   its kernels,\n", ""),
             "does not name lib/kernels/"),
            ("a nested folder put at the top level",
             GOOD_DOCUMENT.replace("  kernels/", "kernels/  "),
             "names kernels/, which is not a folder"),
            ("a folder named that is not there",
             GOOD_DOCUMENT.replace("tests/ ", "bench/"),
             "names bench/, which is not a folder"),
            ("a label not listed", GOOD_DOCUMENT.replace("`slow`", "slow"),
             "does not list the test label `slow`"),
        ]
        for name, document, expected in cases:
            with self.subTest(name):
                found = problems(document, self.tree.name, self.labels)
                self.assertTrue(any(expected in line for line in found), found)

    def test_a_document_the_checker_cannot_read_is_an_error(self):
        cases = [
            ("no section", GOOD_DOCUMENT.replace("## The code", "## Code"), "no line"),
            ("no map", GOOD_DOCUMENT.replace("```", ""), "no code block"),
            ("an indent that skips a level", GOOD_DOCUMENT.replace("  kernels/", "    kernels/"),
             "indented by 4 spaces"),
        ]
        for name, document, expected in cases:
            with self.subTest(name):
                with self.assertRaisesRegex(ValueError, expected):
                    problems(document, self.tree.name, self.labels)


if __name__ == "__main__":
    unittest.main()
