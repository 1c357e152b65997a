"""The calllib checker must see the faults it is there for (a wrong name, a
wrong count, another library name) and must not be misled by MATLAB syntax:
strings holding commas, brackets or percent signs, transposes, comments and
continuation lines. Plain unittest, so CTest runs it with any Python 3."""

import unittest

from check_calllib import calllib_calls, header_prototypes, problems

HEADER = """
/* TAVREL_API int32_t tavrel_in_a_comment(int a); */
TAVREL_API size_t tavrel_last_error(char *dst, size_t len);
TAVREL_API tavrel_linear *tavrel_linear_create(void);
TAVREL_API int32_t tavrel_linear_fit(tavrel_linear *handle, const double *x_ptr, size_t x_len,
                                     const double *y_ptr, size_t y_len);
TAVREL_API tavrel_chebyshev *tavrel_chebyshev_create(size_t n_points, double x_min, double x_max,
                                                     bool use_clenshaw);
"""


def check(script):
    return problems(header_prototypes(HEADER), {"demo.m": script})[0]


class HeaderTest(unittest.TestCase):
    def test_counts_parameters_across_lines_and_skips_comments(self):
        self.assertEqual(
            header_prototypes(HEADER),
            {"tavrel_last_error": 2, "tavrel_linear_create": 0, "tavrel_linear_fit": 5, "tavrel_chebyshev_create": 4},
        )


class CallTest(unittest.TestCase):
    def test_a_correct_script_passes(self):
        script = """
h = calllib('libtavrel', 'tavrel_linear_create');
status = calllib('libtavrel', 'tavrel_linear_fit', h, [1, 2], uint64(2), ...  two points
                 [3 4]', uint64(2));
c = calllib("libtavrel", "tavrel_chebyshev_create", uint64(8), -1, 1, true);
"""
        self.assertEqual(check(script), [])

    def test_faults_are_reported_with_their_line(self):
        cases = {
            "calllib('libtavrel', 'tavrel_linear_crate')": "demo.m:1: tavrel_linear_crate is not declared in the header",
            "calllib('libtavrel', 'tavrel_linear_fit', h, x, n, y)": (
                "demo.m:1: tavrel_linear_fit takes 5 argument(s), the call passes 4"
            ),
            "\n\ncalllib('libtavrel', 'tavrel_linear_create', 1)": (
                "demo.m:3: tavrel_linear_create takes 0 argument(s), the call passes 1"
            ),
            "calllib('tavrel', 'tavrel_linear_create')": "demo.m:1: library 'tavrel' is not 'libtavrel'",
            "calllib('libtavrel', name)": "demo.m:1: function name name is not a literal, so it cannot be checked",
            "x = 1;": "no calllib calls found",
        }
        for script, problem in cases.items():
            with self.subTest(script=script):
                self.assertEqual(check(script), [problem])

    def test_strings_transposes_and_comments_do_not_split_arguments(self):
        script = """
% calllib('libtavrel', 'tavrel_commented_out') is not a call
%{
calllib('libtavrel', 'tavrel_in_a_block_comment')
%}
calllib('libtavrel', 'tavrel_last_error', ['a, b'' (c', "d, %e"], x');  % a trailing, comment
calllib('libtavrel', 'tavrel_last_error', {1, [2, 3]}, a.' * b')
"""
        calls = calllib_calls(script)
        self.assertEqual([call.line for call in calls], [6, 7])
        self.assertEqual(calls[0].arguments, ["'libtavrel'", "'tavrel_last_error'", "['a, b'' (c', \"d, %e\"]", "x'"])
        self.assertEqual(calls[1].arguments, ["'libtavrel'", "'tavrel_last_error'", "{1, [2, 3]}", "a.' * b'"])
        self.assertEqual(check(script), [])

    def test_an_unclosed_call_is_a_problem_not_a_crash(self):
        self.assertEqual(check("calllib('libtavrel', 'tavrel_linear_create'"), ["demo.m: line 1: calllib( is never closed"])


if __name__ == "__main__":
    unittest.main()
