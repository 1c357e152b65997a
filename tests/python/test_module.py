"""The tavrel module itself: documentation, exported names, import rules."""

import contextlib
import io
import subprocess
import sys
import textwrap

import pytest

import tavrel

# Classes join the module in this order; __all__ lists them the same way.
CLASS_ORDER = [
    "LinearInterpolator",
    "LagrangeInterpolator",
    "NewtonInterpolator",
    "QuadraticInterpolator",
    "CubicSplineInterpolator",
    "HermiteInterpolator",
    "LeastSquaresInterpolator",
    "RBFInterpolator",
    "ChebyshevInterpolator",
]

EXAMPLE_LINES = [
    "from tavrel import LinearInterpolator",
    "interp = LinearInterpolator()",
    "interp.fit([0.0, 1.0], [0.0, 1.0])",
    "print(interp(0.5))  # 0.5",
]


def run_python(code):
    """Runs code in a fresh interpreter, so that import state is its own."""
    return subprocess.run(
        [sys.executable, "-c", textwrap.dedent(code)],
        capture_output=True,
        text=True,
        check=False,
    )


class TestDocumentation:
    def test_summary_line(self):
        summary = tavrel.__doc__.splitlines()[0]
        assert "high-performance Python interpolation library" in summary

    def test_example_block(self):
        lines = tavrel.__doc__.splitlines()
        start = lines.index("Example:")
        assert lines[start + 1 : start + 5] == ["    " + line for line in EXAMPLE_LINES]

    def test_example_runs_and_prints_its_comment(self):
        output = io.StringIO()
        with contextlib.redirect_stdout(output):
            exec("\n".join(EXAMPLE_LINES), {})
        assert output.getvalue() == "0.5\n"


class TestExportedNames:
    def test_all_follows_class_order(self):
        # All nine classes, in registration order.
        assert tavrel.__all__ == CLASS_ORDER

    def test_public_names_are_exactly_the_exported_classes(self):
        # With the order check above: every class present is exported, in order.
        public = {name for name in vars(tavrel) if not name.startswith("_")}
        assert public == set(tavrel.__all__)
        for name in tavrel.__all__:
            cls = getattr(tavrel, name)
            assert isinstance(cls, type)
            assert cls.__name__ == name
            assert cls.__module__ == "tavrel"


class TestImport:
    def test_repeated_import_returns_the_same_module(self):
        completed = run_python(
            """
            import sys
            import tavrel
            first, first_id = tavrel, id(tavrel)
            classes = {name: getattr(tavrel, name) for name in tavrel.__all__}
            instance = tavrel.LinearInterpolator()
            del sys.modules["tavrel"]
            import tavrel
            assert tavrel is first and id(tavrel) == first_id
            assert all(getattr(tavrel, name) is cls for name, cls in classes.items())
            assert isinstance(instance, tavrel.LinearInterpolator)
            from tavrel import LinearInterpolator
            assert LinearInterpolator is classes["LinearInterpolator"]
            print("same")
            """
        )
        assert completed.stdout == "same\n", completed.stderr

    # The main interpreter may or may not have loaded the module before the
    # sub-interpreter tries: either way the sub-interpreter is refused, and
    # the main interpreter keeps (or gets) a working module.
    @pytest.mark.parametrize("main_imports_first", [True, False], ids=["main-first", "sub-first"])
    def test_sub_interpreter_import_fails(self, tmp_path, main_imports_first):
        pytest.importorskip("_testcapi")
        import _testcapi

        if not hasattr(_testcapi, "run_in_subinterp"):
            pytest.skip("_testcapi.run_in_subinterp is not available")
        result_file = tmp_path / "outcome.txt"
        sub_code = textwrap.dedent(
            f"""
            try:
                import tavrel
                outcome = "imported"
            except BaseException as error:
                outcome = type(error).__name__
            with open({str(result_file)!r}, "w") as f:
                f.write(outcome)
            """
        )
        completed = run_python(
            f"""
            import _testcapi
            if {main_imports_first!r}:
                import tavrel
            _testcapi.run_in_subinterp({sub_code!r})
            import tavrel
            interp = tavrel.LinearInterpolator()
            interp.fit([0.0, 1.0], [0.0, 1.0])
            print(interp(0.5))
            """
        )
        assert result_file.read_text() == "ImportError"
        assert completed.stdout == "0.5\n", completed.stderr
