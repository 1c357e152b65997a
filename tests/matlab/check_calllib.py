"""Checks the MATLAB scripts' calls into libtavrel against include/tavrel.h.

MATLAB is not on the build machines, so nothing runs the scripts; this at
least catches the mistakes that would only show inside MATLAB: a function name
that the header does not declare, a call with the wrong number of arguments,
or a library name other than the alias the scripts load the library under.

    python3 check_calllib.py HEADER SCRIPT.m...

Prints one line per problem and exits 1 if there is any.
"""

import re
import sys
from dataclasses import dataclass

LIBRARY_ALIAS = "libtavrel"

_PROTOTYPE = re.compile(r"\bTAVREL_API\b[^;(]*?\b(tavrel_\w+)\s*\(([^)]*)\)\s*;")


def header_prototypes(header_text):
    """Maps each function the header declares to its number of parameters."""
    text = re.sub(r"/\*.*?\*/", " ", header_text, flags=re.S)
    text = re.sub(r"//[^\n]*", " ", text)
    prototypes = {}
    for match in _PROTOTYPE.finditer(text):
        parameters = match.group(2).strip()
        prototypes[match.group(1)] = 0 if parameters in ("", "void") else parameters.count(",") + 1
    return prototypes


@dataclass
class Call:
    line: int
    arguments: list  # the argument texts, stripped, library and function name included


def _without_comments(source):
    """Two copies of the source with comments and continuation tails ("...")
    blanked: the second also has every string literal's contents masked, so
    that no comma, bracket or percent sign inside a string counts. Both keep
    every position and line number. A quote after a name, a closing bracket,
    a dot or another quote is MATLAB's transpose, not a string."""
    plain, masked = [], []
    in_block_comment = False
    for line in source.split("\n"):
        stripped = line.strip()
        if in_block_comment or stripped == "%{":
            in_block_comment = stripped != "%}"
            plain.append(" " * len(line))
            masked.append(" " * len(line))
            continue
        chars = list(line)
        masked_chars = list(line)
        i = 0
        while i < len(chars):
            c = chars[i]
            if c in "'\"":
                previous = line[i - 1] if i > 0 else " "
                if c == "'" and (previous.isalnum() or previous in "_)]}.'"):
                    i += 1  # transpose
                    continue
                j = i + 1
                while j < len(chars):
                    if chars[j] == c:
                        if j + 1 < len(chars) and chars[j + 1] == c:
                            j += 2  # a doubled quote inside the literal
                            continue
                        break
                    j += 1
                for k in range(i + 1, min(j, len(chars))):
                    masked_chars[k] = "x"
                i = j + 1
            elif c == "%" or line.startswith("...", i):
                chars[i:] = " " * (len(chars) - i)
                masked_chars[i:] = " " * (len(chars) - i)
                break
            else:
                i += 1
        plain.append("".join(chars))
        masked.append("".join(masked_chars))
    return "\n".join(plain), "\n".join(masked)


def calllib_calls(source):
    """Every calllib(...) in a MATLAB source, with its arguments as written."""
    plain, code = _without_comments(source)
    calls = []
    for match in re.finditer(r"(?<![\w.])calllib\s*\(", code):
        start = match.end()
        depth = 0
        arguments, argument_start = [], start
        i = start
        while i < len(code):
            c = code[i]
            if c in "([{":
                depth += 1
            elif c in ")]}":
                if depth == 0:
                    break
                depth -= 1
            elif c == "," and depth == 0:
                arguments.append((argument_start, i))
                argument_start = i + 1
            i += 1
        else:
            raise ValueError(f"line {code.count(chr(10), 0, start) + 1}: calllib( is never closed")
        arguments.append((argument_start, i))
        texts = [" ".join(plain[a:b].split()) for a, b in arguments]
        if texts == [""]:
            texts = []
        calls.append(Call(code.count("\n", 0, start) + 1, texts))
    return calls


def _string_literal(text):
    """The value of a one-literal argument such as 'name' or "name", else None."""
    match = re.fullmatch(r"'([^']*)'|\"([^\"]*)\"", text)
    return None if match is None else (match.group(1) if match.group(1) is not None else match.group(2))


def problems(prototypes, sources):
    """The problems in MATLAB sources ({name: text}) against the prototypes,
    and the number of calls checked."""
    found, checked = [], 0
    for name, source in sources.items():
        try:
            calls = calllib_calls(source)
        except ValueError as error:
            found.append(f"{name}: {error}")
            continue
        for call in calls:
            checked += 1
            where = f"{name}:{call.line}"
            if len(call.arguments) < 2:
                found.append(f"{where}: calllib needs the library and a function name")
                continue
            library = _string_literal(call.arguments[0])
            if library != LIBRARY_ALIAS:
                found.append(f"{where}: library {call.arguments[0]} is not '{LIBRARY_ALIAS}'")
            function = _string_literal(call.arguments[1])
            if function is None:
                found.append(f"{where}: function name {call.arguments[1]} is not a literal, so it cannot be checked")
            elif function not in prototypes:
                found.append(f"{where}: {function} is not declared in the header")
            elif len(call.arguments) - 2 != prototypes[function]:
                found.append(
                    f"{where}: {function} takes {prototypes[function]} argument(s), "
                    f"the call passes {len(call.arguments) - 2}"
                )
    if checked == 0 and not found:
        found.append("no calllib calls found")
    return found, checked


def main(argv):
    if len(argv) < 3:
        print("usage: check_calllib.py HEADER SCRIPT.m...", file=sys.stderr)
        return 2
    with open(argv[1], encoding="utf-8") as header:
        prototypes = header_prototypes(header.read())
    if not prototypes:
        print(f"{argv[1]}: no TAVREL_API prototypes found")
        return 1
    sources = {}
    for path in argv[2:]:
        with open(path, encoding="utf-8") as script:
            sources[path] = script.read()
    found, checked = problems(prototypes, sources)
    for problem in found:
        print(problem)
    if found:
        return 1
    print(f"{checked} calllib calls in {len(sources)} file(s) match the {len(prototypes)} prototypes of {argv[1]}")
    return 0


if __name__ == "__main__":
    sys.exit(main(sys.argv))
