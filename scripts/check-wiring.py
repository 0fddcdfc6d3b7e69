#!/usr/bin/env python3
"""What the engine installs outside its wiring function, checked against the
list in engine/system/wiring/EngineWiring.h (the test command runs this
through CTest). Checks the source tree it lives in, or the one given as
argument; prints what is wrong and exits 1, or says the list holds.

The list's rows are comment lines of that header:
  //   static  <file under engine/>  <the static's name>
  //   object  <file under engine/>  <the function it calls>

Static rows are held against every static initialiser under engine/ that
installs something: a definition at namespace scope (a static data member's
included) whose type is FactoryRegistration (its construction registers a
class with the object factory), or whose initialiser calls a function named
Set..., Install..., Register... or Add... (the names the engine gives the
setters of its links, makers and factories). A row with no such static in its
file, and such a static with no row, are both reported. Function bodies and
class bodies are not initialisers (a function-local static runs when it is
first reached, not when the library loads).

Object rows name a call an object makes for its own life: the file must make
that call. Every static row's name is also named in the README's "How the
engine is wired".
"""
import os
import re
import sys

SETTER = re.compile(r"\b(?:Set|Install|Register|Add)[A-Z]\w*\s*\(")
ROW = re.compile(r"^//\s+(static|object)\s+(\S+)\s+(\S+)\s*$")


def strip(text):
    """The code without comments, string and character literals (each
    literal kept as an empty pair of quotes) and preprocessor lines; line
    breaks stay where they were."""
    out = []
    i, n = 0, len(text)
    line_start = True
    while i < n:
        c = text[i]
        if line_start and c in " \t":
            out.append(c)
            i += 1
            continue
        if line_start and c == "#":
            # A directive, continued lines included.
            while i < n and text[i] != "\n":
                if text[i] == "\\" and i + 1 < n and text[i + 1] == "\n":
                    out.append("\n")
                    i += 2
                    continue
                i += 1
            continue
        line_start = False
        if text.startswith("//", i):
            while i < n and text[i] != "\n":
                i += 1
            continue
        if text.startswith("/*", i):
            end = text.find("*/", i + 2)
            end = n if end < 0 else end + 2
            out.append("\n" * text.count("\n", i, end))
            i = end
            continue
        raw = re.match(r'R"([^(\s]*)\(', text[i:i + 20]) if c == "R" else None
        if raw and (i == 0 or not (text[i - 1].isalnum() or text[i - 1] == "_")):
            close = ")" + raw.group(1) + '"'
            end = text.find(close, i + raw.end())
            end = n if end < 0 else end + len(close)
            out.append('""' + "\n" * text.count("\n", i, end))
            i = end
            continue
        if c in "\"'":
            j = i + 1
            while j < n and text[j] != c and text[j] != "\n":
                j += 2 if text[j] == "\\" else 1
            out.append(c + c)
            i = j + 1
            continue
        if c == "\n":
            line_start = True
        out.append(c)
        i += 1
    return "".join(out)


def matching(code, open_at):
    """The index just past the brace that closes the one at open_at."""
    depth = 0
    for j in range(open_at, len(code)):
        if code[j] == "{":
            depth += 1
        elif code[j] == "}":
            depth -= 1
            if depth == 0:
                return j + 1
    return len(code)


def top_level_assign(head):
    """The index of an '=' of the statement itself (not ==, <=, >=, !=,
    nor inside brackets), or -1."""
    depth = 0
    for j, c in enumerate(head):
        if c in "([<":
            depth += 1
        elif c in ")]>" and depth > 0:
            depth -= 1
        elif c == "=" and depth == 0:
            before = head[j - 1] if j > 0 else ""
            after = head[j + 1] if j + 1 < len(head) else ""
            if before not in "=<>!+-*/%&|^" and after != "=" and not head[:j].rstrip().endswith("operator"):
                return j
    return -1


def installers_in(code):
    """(line, name) of every namespace-scope definition of the code that
    installs something."""
    found = []
    scopes = 0  # namespaces open
    start = 0
    pieces = []  # the statement's text, bodies left out

    def analyse():
        text = "".join(pieces)
        pieces.clear()
        statement = " ".join(text.split())
        if not statement or re.match(r"^(using|typedef|friend|extern|static_assert)\b", statement):
            return
        name = None
        if re.search(r"\bFactoryRegistration\b", statement):
            match = re.search(r"\bFactoryRegistration\s+([A-Za-z_][\w:]*)", statement)
            if match:
                name = match.group(1)
        if not name:
            assign = top_level_assign(statement)
            if assign >= 0:
                if SETTER.search(statement[assign + 1:]):
                    match = re.search(r"([A-Za-z_][\w:]*)\s*(\[[^\]]*\])?\s*$", statement[:assign])
                    name = match.group(1) if match else "?"
            else:
                match = re.search(r"([A-Za-z_][\w:]*)\s*[({]", statement)
                if match and SETTER.search(statement[match.end():]):
                    name = match.group(1)
        if name:
            found.append((statement_line[0], name))

    statement_line = [1]
    i, n = 0, len(code)
    while i < n:
        c = code[i]
        if not c.isspace() and all(p.isspace() for p in pieces):
            statement_line[0] = code.count("\n", 0, i) + 1
        if c == ";":
            analyse()
            i += 1
            continue
        if c == "}":
            # A namespace closes.
            scopes = max(0, scopes - 1)
            pieces.clear()
            i += 1
            continue
        if c == "{":
            head = " ".join("".join(pieces).split())
            if re.match(r"^(inline\s+)?namespace\b[^=]*$", head) or re.match(r'^extern\s*""$', head):
                scopes += 1
                pieces.clear()
                i += 1
                continue
            end = matching(code, i)
            if top_level_assign(head) >= 0 or re.match(r"^[\w:<>,\s*&]+\s[A-Za-z_]\w*$", head) and \
                    not re.match(r"^(class|struct|union|enum|template|return)\b", head):
                # An initialiser: its text is the statement's.
                pieces.append(code[i:end])
                i = end
                continue
            if re.search(r"\b(class|struct|union|enum)\b", head) and \
                    not re.search(r"\)\s*(const|noexcept|override|final|\s)*(->[^{]*)?$", head):
                # A class's body: the statement goes on to its ';'.
                pieces.append("{}")
                i = end
                continue
            # A function's body ends the statement.
            pieces.clear()
            i = end
            continue
        pieces.append(c)
        i += 1
    return found


def main():
    root = sys.argv[1] if len(sys.argv) > 1 else os.path.join(os.path.dirname(os.path.abspath(__file__)), "..")
    os.chdir(root)
    problems = []
    header = "engine/system/wiring/EngineWiring.h"
    try:
        with open(header, encoding="utf-8", errors="replace") as f:
            rows = [ROW.match(line.rstrip("\n")) for line in f]
    except OSError:
        print(f"{header} is missing")
        return 1
    rows = [r.groups() for r in rows if r]
    if not rows:
        problems.append(f"{header} lists nothing installed outside the wiring (rows '//   static  <file>  <name>')")
    listed = {(path, name) for kind, path, name in rows if kind == "static"}

    found = set()
    where = {}
    for folder, _, files in os.walk("engine"):
        for file in sorted(files):
            if not file.endswith((".cpp", ".h")):
                continue
            path = os.path.join(folder, file)
            with open(path, encoding="utf-8", errors="replace") as f:
                code = strip(f.read())
            for line, name in installers_in(code):
                key = (os.path.relpath(path, "engine"), name)
                found.add(key)
                where[key] = f"{path}:{line}"

    for key in sorted(found - listed):
        problems.append(f"{where[key]}: {key[1]} is installed by a static initialiser and not listed in {header}")
    for key in sorted(listed - found):
        problems.append(f"{header} lists {key[1]} in engine/{key[0]}, which installs no such static")
    for kind, path, name in rows:
        if kind != "object":
            continue
        try:
            with open(os.path.join("engine", path), encoding="utf-8", errors="replace") as f:
                code = strip(f.read())
        except OSError:
            problems.append(f"{header} lists {name} in engine/{path}, which is missing")
            continue
        if not re.search(r"\b" + re.escape(name) + r"\s*\(", code):
            problems.append(f"{header} lists {name} in engine/{path}, which makes no such call")

    try:
        with open("README.md", encoding="utf-8", errors="replace") as f:
            readme = f.read()
        section = readme[readme.index("### How the engine is wired"):]
        section = section[:section.find("\n### ", 1)]
        for kind, path, name in rows:
            if kind == "static" and name not in section:
                problems.append(f"README.md's \"How the engine is wired\" does not name {name}")
    except (OSError, ValueError):
        problems.append("README.md has no section \"How the engine is wired\"")

    for problem in problems:
        print(problem)
    if problems:
        return 1
    print(f"wiring: {len(listed)} statics and {len(rows) - len(listed)} calls installed outside "
          f"WireEngine, as {header} lists them")
    return 0


if __name__ == "__main__":
    sys.exit(main())
