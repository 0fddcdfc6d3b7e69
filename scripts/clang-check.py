#!/usr/bin/env python3
# The clang check's compiler runs (scripts/clang-check.sh runs this): every
# source of a compile-commands file through clang's front end on its own,
# with the flags its tree gives it, warnings as errors, no code generated.
#
#   clang-check.py <jobs> <compile_commands.json> <scratch folder>
#
# Each source is compiled alone, as the fuzz and Release trees compile it
# (no unity batches there): a source that uses what only a source beside it
# in a batch includes fails here, as it fails those builds.
#
# Much of a source's time alone goes to the standard library's headers
# (0.84 s a source on average, 0.30 s with its own standard headers
# precompiled). Sources with the same flags share precompiled headers of
# standard headers, each used only by sources that name every one of its
# headers themselves (directly or through the project's headers they
# include; an include inside #if is not counted, an include guard aside):
# a source so compiled takes first what it would include anyway, so it sees
# the same declarations (the project defines no macro that the standard
# headers heed), and a source that misses a standard header it uses still
# fails. Project headers are never precompiled: one that does not compile
# without another included before it would pass in a precompiled set. A
# source with no header to share is compiled without one.
#
# The sources go through the compiler's own front end as a library
# (libclang, beside the compiler: the same version, the same driver and
# flags), in one process a job that loads it once. A clang process spends
# much of a source's time starting (0.13 s for an empty source: loading and
# relocating LLVM's libraries, faulting in fresh memory) and loading its
# precompiled header anew: the whole check took 391 to 441 s of two cores
# with a process a source, 211 to 222 s so. Where the compiler has no
# libclang beside it, each source is given to the compiler in a process of
# its own.

import ctypes
import json
import os
import re
import shlex
import shutil
import subprocess
import sys
import time
from collections import defaultdict
from concurrent.futures import ProcessPoolExecutor, ThreadPoolExecutor

jobs, database, scratch = int(sys.argv[1]), sys.argv[2], os.path.abspath(sys.argv[3])
entries = json.load(open(database))
os.makedirs(scratch, exist_ok=True)

# A precompiled header is made for a set of standard headers that at least
# two sources of one set of flags share, when it spares them more than four
# times what making it costs (about what its headers cost one source).
LEAST_SHARING = 2
WORTH_MAKING = 4.0
# What a standard header costs a source alone, in milliseconds (clang 14,
# libstdc++ 12, the fuzz tree's flags; measured one at a time, so a set
# costs less than its sum): the shared headers are chosen to spare the
# most of it. Others count 100; the C library's next to nothing.
COST = {
    "random": 930, "regex": 810, "filesystem": 750, "condition_variable": 680, "thread": 650,
    "memory": 580, "memory_resource": 570, "chrono": 540, "fstream": 490, "mutex": 480,
    "atomic": 450, "sstream": 430, "iterator": 420, "functional": 400, "streambuf": 400,
    "system_error": 390, "bitset": 330, "string": 320, "map": 230, "algorithm": 230,
    "string_view": 210, "cmath": 190, "unordered_map": 180, "unordered_set": 180, "vector": 170,
    "set": 150, "deque": 130, "span": 120, "optional": 120, "array": 90, "variant": 90,
    "tuple": 60, "charconv": 60, "numbers": 50, "utility": 40, "limits": 30, "bit": 20,
    "type_traits": 15,
}


def cost(names):
    return sum(COST.get(name, 0 if name.startswith("c") or name == "new" else 100)
               for name in names)


def arguments(entry):
    """The entry's compiler and flags without its output, its -c and its source."""
    words = entry["arguments"] if "arguments" in entry else shlex.split(entry["command"])
    kept = []
    skip = False
    for word in words:
        if skip:
            skip = False
        elif word == "-o":
            skip = True
        elif word != "-c" and os.path.normpath(os.path.join(entry["directory"], word)) != \
                os.path.normpath(os.path.join(entry["directory"], entry["file"])):
            kept.append(word)
    return kept


INCLUDE = re.compile(r'^\s*#\s*include\s*([<"])([^>"]+)[>"]')
CONDITION = re.compile(r"^\s*#\s*(if|ifdef|ifndef)\b")
END = re.compile(r"^\s*#\s*endif\b")
GUARD = re.compile(r"^\s*#\s*ifndef\s+(\w+)\s*$")
DIRECTIVE = re.compile(r"^\s*#")
direct_cache = {}


def direct_includes(path, search):
    """The project files and the standard headers the file includes outside #if.

    An include guard (a first directive #ifndef X followed by #define X)
    holds the whole header: what lies inside it counts."""
    key = (path, search)
    if key in direct_cache:
        return direct_cache[key]
    files, standard = [], set()
    depth = 0
    first = True
    try:
        lines = open(path, errors="replace").read().splitlines()
    except OSError:
        lines = []
    for number, line in enumerate(lines):
        if not DIRECTIVE.match(line):
            continue
        guard = GUARD.match(line) if first else None
        first = False
        if guard:
            following = next((l for l in lines[number + 1:] if l.strip()), "")
            if re.match(r"^\s*#\s*define\s+" + guard.group(1) + r"\b", following):
                continue
        if CONDITION.match(line):
            depth += 1
            continue
        if END.match(line):
            depth = max(depth - 1, 0)
            continue
        match = INCLUDE.match(line)
        if not match or depth > 0:
            continue
        kind, name = match.groups()
        if kind == "<":
            # The C++ standard library's headers have no extension.
            if "." not in name and "/" not in name:
                standard.add(name)
            continue
        for base in (os.path.dirname(path),) + search:
            candidate = os.path.join(base, name)
            if os.path.isfile(candidate):
                files.append(os.path.realpath(candidate))
                break
    direct_cache[key] = (files, standard)
    return direct_cache[key]


def standard_headers(source, search):
    """The standard headers the source names, itself or through the project's headers."""
    seen, stack, names = set(), [os.path.realpath(source)], set()
    while stack:
        path = stack.pop()
        if path in seen:
            continue
        seen.add(path)
        files, standard = direct_includes(path, search)
        names |= standard
        stack.extend(files)
    return frozenset(names)


def search_path(flags, directory):
    """The quoted includes' folders: -I and -iquote."""
    folders = []
    for i, word in enumerate(flags):
        for prefix in ("-I", "-iquote"):
            if word == prefix and i + 1 < len(flags):
                folders.append(os.path.join(directory, flags[i + 1]))
            elif word.startswith(prefix) and len(word) > len(prefix):
                folders.append(os.path.join(directory, word[len(prefix):]))
    return tuple(folders)


sources = []
for entry in entries:
    flags = arguments(entry)
    path = os.path.join(entry["directory"], entry["file"])
    cplusplus = os.path.basename(flags[0]).startswith("clang++") and path.endswith(".cpp")
    names = standard_headers(path, search_path(flags, entry["directory"])) if cplusplus \
        else frozenset()
    sources.append({"entry": entry, "flags": flags, "path": path, "names": names,
                    "cplusplus": cplusplus, "pch": None})

# Per set of flags, the shared headers, chosen one at a time: each the set
# that spares the most over the sources that name all of it and are not
# spared more yet. The candidates are the sources' own sets and what any two
# of them have in common (sources that share a large core of headers, each
# with a few of its own, share that core).
groups = defaultdict(list)
for source in sources:
    if source["cplusplus"]:
        groups[tuple(source["flags"])].append(source)
headers = []
for flags, members in groups.items():
    # In a fixed order, so that every run makes the same choice among equals.
    own = sorted({m["names"] for m in members}, key=sorted)
    candidates = set(own) | {first & second for i, first in enumerate(own)
                             for second in own[i + 1:] if first & second}
    takers_of = {c: [m for m in members if c <= m["names"]] for c in candidates}
    candidates = sorted((c for c in candidates if len(takers_of[c]) >= LEAST_SHARING),
                        key=sorted)
    spared = {id(m): 0 for m in members}
    while True:
        best, best_gain = None, 0
        for candidate in candidates:
            worth = cost(candidate)
            takers = [m for m in takers_of[candidate] if worth > spared[id(m)]]
            gain = sum(worth - spared[id(m)] for m in takers)
            if len(takers) >= LEAST_SHARING and gain > WORTH_MAKING * worth and gain > best_gain:
                best, best_gain = candidate, gain
        if best is None:
            break
        index = len(headers)
        stem = os.path.join(scratch, f"standard{index}")
        headers.append({"flags": list(flags), "names": best, "stem": stem,
                        "directory": members[0]["entry"]["directory"]})
        worth = cost(best)
        for m in takers_of[best]:
            if worth > spared[id(m)]:
                spared[id(m)] = worth
                m["pch"] = index


def make_header(header):
    with open(header["stem"] + ".h", "w") as text:
        text.writelines(f"#include <{name}>\n" for name in sorted(header["names"]))
    # The templates its headers use are instantiated in it, once, instead of
    # in every source that reads it.
    run = subprocess.run(header["flags"] + ["-fpch-instantiate-templates", "-x", "c++-header",
                                            header["stem"] + ".h", "-o", header["stem"] + ".pch"],
                         cwd=header["directory"], capture_output=True, text=True)
    return run.returncode == 0


def command(source):
    """The compiler's command for the source: front end only, warnings as errors."""
    extra = []
    if source["pch"] is not None and made[source["pch"]]:
        extra = ["-include-pch", headers[source["pch"]]["stem"] + ".pch"]
    return source["flags"] + extra + ["-fsyntax-only", "-Werror", source["path"]]


def check(source):
    run = subprocess.run(command(source), cwd=source["entry"]["directory"], capture_output=True,
                         text=True)
    return source["entry"]["file"], run.returncode, run.stdout + run.stderr


def libclang_beside(compiler):
    """The libclang of the compiler's own installation, or None."""
    found = compiler if os.path.isabs(compiler) else shutil.which(compiler)
    if not found:
        return None
    path = os.path.join(os.path.dirname(os.path.realpath(found)), os.pardir, "lib", "libclang.so.1")
    return path if os.path.isfile(path) else None


class CXString(ctypes.Structure):
    _fields_ = [("data", ctypes.c_void_p), ("flags", ctypes.c_uint)]


front = None  # in each worker: libclang and its index


def start_worker(path):
    global front
    lib = ctypes.CDLL(path)
    pointer = ctypes.c_void_p
    for name, result, arguments in (
            ("clang_createIndex", pointer, [ctypes.c_int, ctypes.c_int]),
            ("clang_parseTranslationUnit2FullArgv", ctypes.c_int,
             [pointer, ctypes.c_char_p, ctypes.POINTER(ctypes.c_char_p), ctypes.c_int, pointer,
              ctypes.c_uint, ctypes.c_uint, ctypes.POINTER(pointer)]),
            ("clang_getNumDiagnostics", ctypes.c_uint, [pointer]),
            ("clang_getDiagnostic", pointer, [pointer, ctypes.c_uint]),
            ("clang_getChildDiagnostics", pointer, [pointer]),
            ("clang_getNumDiagnosticsInSet", ctypes.c_uint, [pointer]),
            ("clang_getDiagnosticInSet", pointer, [pointer, ctypes.c_uint]),
            ("clang_defaultDiagnosticDisplayOptions", ctypes.c_uint, []),
            ("clang_formatDiagnostic", CXString, [pointer, ctypes.c_uint]),
            ("clang_getCString", ctypes.c_char_p, [CXString]),
            ("clang_disposeString", None, [CXString]),
            ("clang_disposeDiagnostic", None, [pointer]),
            ("clang_disposeTranslationUnit", None, [pointer])):
        function = getattr(lib, name)
        function.restype = result
        function.argtypes = arguments
    front = (lib, lib.clang_createIndex(0, 0))


def said(lib, diagnostic, depth=0):
    """A diagnostic as clang prints it, and the notes under it."""
    text = lib.clang_formatDiagnostic(diagnostic, lib.clang_defaultDiagnosticDisplayOptions())
    lines = ["  " * depth + lib.clang_getCString(text).decode(errors="replace")]
    lib.clang_disposeString(text)
    children = lib.clang_getChildDiagnostics(diagnostic)
    for k in range(lib.clang_getNumDiagnosticsInSet(children) if children else 0):
        lines += said(lib, lib.clang_getDiagnosticInSet(children, k), depth + 1)
    return lines


def check_in_worker(task):
    """A source through libclang in this worker: its name, a status and what was said."""
    name, directory, words = task
    lib, index = front
    os.chdir(directory)
    argv = (ctypes.c_char_p * len(words))(*[word.encode() for word in words])
    unit = ctypes.c_void_p()
    error = lib.clang_parseTranslationUnit2FullArgv(index, None, argv, len(words), None, 0, 0,
                                                    ctypes.byref(unit))
    if error != 0 or not unit:
        return name, 1, f"libclang could not compile it (error {error})\n"
    lines = []
    for k in range(lib.clang_getNumDiagnostics(unit)):
        diagnostic = lib.clang_getDiagnostic(unit, k)
        lines += said(lib, diagnostic)
        lib.clang_disposeDiagnostic(diagnostic)
    lib.clang_disposeTranslationUnit(unit)
    return name, 1 if lines else 0, "".join(line + "\n" for line in lines)


started = time.monotonic()
with ThreadPoolExecutor(jobs) as pool:
    made = list(pool.map(make_header, headers))
compilers = {source["flags"][0] for source in sources}
libraries = {libclang_beside(compiler) for compiler in compilers}
library = libraries.pop() if len(libraries) == 1 else None
if library:
    pool = ProcessPoolExecutor(jobs, initializer=start_worker, initargs=(library,))
    results = pool.map(check_in_worker, [(s["entry"]["file"], s["entry"]["directory"], command(s))
                                         for s in sources])
else:
    pool = ThreadPoolExecutor(jobs)
    results = pool.map(check, sources)
with pool:
    failed = 0
    for source, status, output in results:
        if status != 0 or output.strip():
            failed += 1
            print(f"---- {source}\n{output}", end="" if output.endswith("\n") else "\n")
shared = sum(1 for s in sources if s["pch"] is not None and made[s["pch"]])
if failed:
    print(f"clang check: {failed} of {len(sources)} sources failed (errors or warnings above)")
    sys.exit(1)
print(f"clang check: {len(sources)} sources of the fuzz tree, each compiled alone, compile with "
      f"clang without a warning ({time.monotonic() - started:.0f} s; {shared} of them shared "
      f"{sum(made)} precompiled standard headers; "
      f"{'libclang in a process a job' if library else 'a compiler process a source'})")
