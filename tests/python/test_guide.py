"""The guide in docs/ against the library: its examples run, every error
text it lists is raised (Python) or present in the sources (C), and the
figure script redraws from the committed data the tables it committed."""

import builtins
import ctypes
import doctest
import math
import re
import shutil
from pathlib import Path

import numpy as np
import pytest

import tavrel

ROOT = Path(__file__).resolve().parents[2]
DOCS = ROOT / "docs"
PAGES = sorted(DOCS.rglob("*.md"))


def python_blocks(page: Path) -> list[str]:
    return re.findall(r"```python\n(.*?)```", page.read_text(), flags=re.S)


@pytest.mark.parametrize("page", [p for p in PAGES if any(">>>" in b for b in python_blocks(p))],
                         ids=lambda p: str(p.relative_to(DOCS)))
def test_examples_run_as_shown(page):
    parser, runner = doctest.DocTestParser(), doctest.DocTestRunner(optionflags=doctest.NORMALIZE_WHITESPACE)
    globs: dict = {}
    for number, block in enumerate(python_blocks(page)):
        runner.run(parser.get_doctest(block, globs, f"{page.name} block {number}", str(page), 0))
    assert runner.summarize(verbose=False).failed == 0


def table_rows(section: str) -> list[list[str]]:
    """The cells of every Markdown table row in the text, header rows excluded."""
    rows = []
    for line in section.splitlines():
        if line.startswith("|") and not re.match(r"\|[-:| ]+\|$", line):
            cells = [cell.strip() for cell in line.strip().strip("|").split(" | ")]
            if cells[0] != "message":
                rows.append(cells)
    return rows


def first_code(cell: str) -> str:
    return re.search(r"`([^`]+)`", cell).group(1)


def as_pattern(template: str) -> str:
    """A documented text with its {…} parts as wildcards."""
    return ".+".join(re.escape(part) for part in re.split(r"\{[^}]*\}", template))


ERRORS = (DOCS / "errors.md").read_text()
PYTHON_PART, C_PART = ERRORS.split("## C interface only")
TRIGGERED = [row for row in table_rows(PYTHON_PART) if len(row) == 4 and row[3]]


@pytest.mark.parametrize("row", TRIGGERED, ids=lambda row: first_code(row[3]))
def test_python_error_is_raised_as_documented(row):
    message, exception, _, trigger = row
    namespace = {"math": math, "np": np, **{name: getattr(tavrel, name) for name in tavrel.__all__}}
    with pytest.raises(getattr(builtins, exception)) as raised:
        exec(first_code(trigger), namespace)
    assert type(raised.value) is getattr(builtins, exception)
    assert re.fullmatch(as_pattern(first_code(message)), str(raised.value)), str(raised.value)


def test_every_error_row_has_a_trigger():
    rows = table_rows(PYTHON_PART) + table_rows(C_PART)
    assert rows and all(re.search(r"`[^`]+`", row[-1]) for row in rows)


def c_functions() -> dict:
    """The C interface, called through the extension module (which exports
    it), with argument and result types read from include/tavrel.h."""
    library = ctypes.CDLL(tavrel.__file__)
    scalars = {"double": ctypes.c_double, "size_t": ctypes.c_size_t, "int32_t": ctypes.c_int32,
               "uint32_t": ctypes.c_uint32, "bool": ctypes.c_bool, "void": None}

    def c_type(declaration: str):
        return ctypes.c_void_p if "*" in declaration else scalars[declaration.replace("const ", "").split()[0]]

    functions = {}
    header = (ROOT / "include" / "tavrel.h").read_text()
    for result, name, parameters in re.findall(r"TAVREL_API\s+([\w ]+?\s*\*?)\s*(tavrel_\w+)\(([^)]*)\);", header):
        function = getattr(library, name)
        function.restype = c_type(result)
        function.argtypes = [] if parameters.strip() == "void" else [c_type(p) for p in parameters.split(",")]
        functions[name] = function
    return functions


@pytest.mark.parametrize("row", [row for row in table_rows(C_PART) if len(row) == 3],
                         ids=lambda row: first_code(row[0]))
def test_c_error_is_stored_as_documented(row):
    functions = c_functions()
    functions["tavrel_linear_destroy"](functions["tavrel_linear_create"]())  # a create clears the last error
    exec(first_code(row[2]), {**functions, "doubles": lambda *values: (ctypes.c_double * len(values))(*values)})
    message = ctypes.create_string_buffer(512)
    functions["tavrel_last_error"](message, len(message))
    assert re.fullmatch(as_pattern(first_code(row[0])), message.value.decode()), message.value


def test_figure_script_redraws_the_committed_tables(tmp_path, monkeypatch):
    pytest.importorskip("matplotlib")
    import sys

    sys.path.insert(0, str(DOCS))
    try:
        import make_figures
    finally:
        sys.path.remove(str(DOCS))
    page = tmp_path / "benchmarks.md"
    shutil.copy(DOCS / "benchmarks.md", page)
    pages = tmp_path / "methods"
    shutil.copytree(DOCS / "methods", pages)
    monkeypatch.setattr(sys, "argv", ["make_figures.py", "--out", str(tmp_path), "--tables", str(page),
                                      "--pages", str(pages)])
    assert make_figures.main() == 0
    for figure in ("methods.png", "calculus.png", "benchmark_ratios.png"):
        assert (tmp_path / figure).read_bytes().startswith(b"\x89PNG")
    assert page.read_text() == (DOCS / "benchmarks.md").read_text()
    # The speed figures quoted in the method pages come from the same data.
    quoted = [p for p in sorted(pages.glob("*.md")) if make_figures.PROSE_MARK.search(p.read_text())]
    assert quoted
    for method_page in quoted:
        assert method_page.read_text() == (DOCS / "methods" / method_page.name).read_text(), method_page.name
