#!/usr/bin/env python3
"""Checks that the layers of the program stay apart (see CONTRIBUTING.md).

From the bottom up (CONTRIBUTING.md has the table):
  filewriter/      standard C++ and POSIX; includes nothing of ours
  convert/         standard C++; never options/, the framework, res/,
                   document/, frame/, app/, cli/, web/ nor filewriter/
  options/         convert/ and its libraries only
  framework/       never convert/, options/ nor the program's own folders
                   (res/, document/, frame/, app/), cli/ or web/;
                   framework/core/ never Qt nor framework/qt/
  res/             framework/core/ only; never Qt
  document/        never Qt, framework/qt/, options/, frame/, app/, cli/, web/
  frame/, app/     never Qt, framework/qt/, cli/ or web/ (app/ also
                   frame/); app/main.cpp, the program, may include anything
  frame/qt/        the program's Qt windows: Qt and framework/qt/ as well,
                   never app/, cli/ or web/
  cli/             never Qt, the framework, res/, document/, frame/, app/, web/
  web/             never Qt, the framework, res/, document/, frame/, app/,
                   cli/ nor filewriter/; its CMakeLists.txt compiles no source
                   of those either
  the CLI          tallisk-convert and tallisk_cli never link Qt

The script reads the sources' #include lines, the list of what every target
links (written by CMake to <build>/layers/link-interfaces.txt), the dynamic
section and the libraries of tallisk-convert (readelf -d, ldd), and the
symbols that the converter's static library leaves to others (nm). It prints
one line per broken rule and exits with 1 if there is any.

Usage: scripts/check-layers.py --source-dir . --build-dir build/dev
           [--convert-library build/dev/convert/libtallisk_convert.a]
           [--cli-program build/dev/cli/tallisk-convert]
"""

import argparse
import re
import subprocess
import sys
from pathlib import Path

# Breaks of the rules accepted for a while, each a (rule, file or target,
# what it names) triple; none today.
ALLOWED: set[tuple[str, str, str]] = set()

# Files that the rule of their folder does not cover: the program itself,
# which puts everything together.
PROGRAM_FILES = {"app/main.cpp"}

QT_HEADER = r"(Q[A-Za-z0-9_]*|Qt[A-Za-z0-9_]*/.*|Qsci/.*|q[a-z0-9_]*\.h)"


def ours(*folders):
    return r"(%s)/.*" % "|".join(re.escape(f) for f in folders)


# The folders whose files an include may not name, per folder of ours; a
# file follows the rule of the longest folder that holds it.
INCLUDE_RULES = {
    "filewriter": [ours("convert", "options", "framework", "res", "document", "frame", "app", "cli", "web")],
    "convert": [QT_HEADER, ours("options", "framework", "res", "document", "frame", "app", "cli", "web", "filewriter")],
    "options": [QT_HEADER, ours("framework", "res", "document", "frame", "app", "cli", "web", "filewriter")],
    "framework/core": [QT_HEADER, ours("framework/qt", "convert", "options", "res", "document", "frame", "app", "cli",
                                       "web")],
    "framework/qt": [ours("convert", "options", "res", "document", "frame", "app", "cli", "web")],
    "res": [QT_HEADER, ours("framework/qt", "convert", "options", "document", "frame", "app", "cli", "web")],
    "document": [QT_HEADER, ours("framework/qt", "options", "frame", "app", "cli", "web")],
    "frame": [QT_HEADER, ours("framework/qt", "app", "cli", "web")],
    "frame/qt": [ours("app", "cli", "web")],
    "app": [QT_HEADER, ours("framework/qt", "cli", "web")],
    "cli": [QT_HEADER, ours("framework", "res", "document", "frame", "app", "web")],
    "web": [QT_HEADER, ours("framework", "res", "document", "frame", "app", "cli", "filewriter")],
}

# The folders whose sources a folder's CMakeLists.txt may not compile.
SOURCE_RULES = {
    "web": ["cli", "framework", "res", "document", "frame", "app", "filewriter"],
}

# Classes of the document and the framework, which the converter must not use.
FRAMEWORK_CLASSES = [
    "CDocument", "CTalliskDoc", "CTalliskView", "CView", "CEditView", "CWinApp", "CCmdTarget",
    "CFrameWnd", "CArchive", "CObject", "CRuntimeClass", "CDocTemplate", "CFileException",
    "CDialog", "CStatusBar", "CWnd",
]

# Names of Qt in a link interface or among a program's shared libraries.
QT_LIBRARY = re.compile(r"(^|[/:;])(Qt6::|QScintilla::|libQt|libqscintilla|tallisk_framework_qt\b)")

SOURCE_SUFFIXES = {".h", ".hpp", ".cpp", ".cc", ".cxx", ".inl"}
INCLUDE_LINE = re.compile(r'^\s*#\s*include\s*[<"]([^>"]+)[>"]')

problems = []


used_allowances = set()


def report(rule, where, what, message):
    if (rule, where, what) in ALLOWED:
        used_allowances.add((rule, where, what))
        print(f"allowed for now: {where}: {message}")
    else:
        problems.append(f"{where}: {message}")


def rule_folder(rel):
    """The folder of INCLUDE_RULES whose rule covers the file at rel."""
    folders = [f for f in INCLUDE_RULES if rel.startswith(f + "/")]
    return max(folders, key=len) if folders else None


def check_includes(source_dir):
    for top in sorted({f.split("/")[0] for f in INCLUDE_RULES}):
        root = source_dir / top
        if not root.is_dir():
            continue
        for path in sorted(root.rglob("*")):
            rel = path.relative_to(source_dir).as_posix()
            folder = rule_folder(rel)
            if path.suffix not in SOURCE_SUFFIXES or rel in PROGRAM_FILES or folder is None:
                continue
            for number, line in enumerate(path.read_text(errors="replace").splitlines(), 1):
                match = INCLUDE_LINE.match(line)
                if not match:
                    continue
                # "../document/X.h" points where "document/X.h" does.
                header = re.sub(r"^(\.\./)+", "", match.group(1))
                if any(re.fullmatch(p, header) for p in INCLUDE_RULES[folder]):
                    report("include", rel, header, f"line {number} includes {match.group(1)}, "
                           f"which {folder}/ may not include")


def check_sources(source_dir):
    for folder, forbidden in SOURCE_RULES.items():
        pattern = re.compile(r"(?<![\w/.$])(?:\$\{[A-Z_]+\}/|(?:\.\./)+)?((?:%s)/[\w./-]+\.(?:cpp|cxx|cc|c|hpp|h))\b"
                             % "|".join(re.escape(f) for f in forbidden))
        for listing in sorted((source_dir / folder).rglob("CMakeLists.txt")):
            rel = listing.relative_to(source_dir).as_posix()
            for number, line in enumerate(listing.read_text(errors="replace").splitlines(), 1):
                for name in pattern.findall(line.split("#")[0]):
                    report("source", rel, name, f"line {number} compiles {name}, which {folder}/ may not use")


def read_link_interfaces(build_dir):
    """{target: [what it links and hands on]}, from CMake's list."""
    links = {}
    listing = build_dir / "layers" / "link-interfaces.txt"
    if not listing.exists():
        problems.append(f"{listing}: missing; configure the build with CMake first")
        return links
    for line in listing.read_text().splitlines():
        name, linked, interface = line.split("|")
        items = [re.sub(r"^\$<LINK_ONLY:(.*)>$", r"\1", item)
                 for item in (linked + ";" + interface).split(";") if item]
        links[name] = items
    return links


def check_cli_link_interface(links):
    for start in ("tallisk_cli", "tallisk-convert"):
        if start not in links:
            problems.append(f"{start}: not among the build's targets")
            continue
        # Everything the target links, directly or through our libraries.
        seen, todo = set(), [start]
        while todo:
            for item in links.get(todo.pop(), []):
                if item not in seen:
                    seen.add(item)
                    todo.append(item)
        for item in sorted(seen):
            if QT_LIBRARY.search(item):
                report("link", start, item, f"links {item} (CMake link interface); the CLI never links Qt")


def check_cli_program(program):
    if not program.exists():
        problems.append(f"{program}: missing; build it first")
        return
    dynamic = subprocess.run(["readelf", "-d", str(program)], capture_output=True, text=True, check=True).stdout
    needed = re.findall(r"\(NEEDED\)\s+Shared library: \[([^\]]+)\]", dynamic)
    ldd = subprocess.run(["ldd", str(program)], capture_output=True, text=True).stdout
    loaded = [line.split()[0] for line in ldd.splitlines() if line.strip()]
    for library in sorted(set(needed + loaded)):
        if QT_LIBRARY.search(library):
            report("link", program.name, library, f"loads {library} (readelf -d, ldd); the CLI never links Qt")


def check_convert_symbols(library):
    if not library.exists():
        problems.append(f"{library}: missing; build it first")
        return
    symbols = subprocess.run(["nm", "-C", "--undefined-only", str(library)],
                             capture_output=True, text=True, check=True).stdout
    pattern = re.compile(r"\b(%s)\b" % "|".join(FRAMEWORK_CLASSES))
    found = {}
    for line in symbols.splitlines():
        for name in pattern.findall(line):
            found.setdefault(name, line.strip())
    for name, example in sorted(found.items()):
        report("symbol", "tallisk_convert", name,
               f"{library.name} needs {name} from the document or the framework, e.g. {example}")


def main():
    parser = argparse.ArgumentParser(description=__doc__.splitlines()[0])
    parser.add_argument("--source-dir", type=Path, default=Path(__file__).resolve().parent.parent)
    parser.add_argument("--build-dir", type=Path)
    parser.add_argument("--convert-library", type=Path)
    parser.add_argument("--cli-program", type=Path)
    parser.add_argument("--sources-only", action="store_true",
                        help="check only the sources' includes and CMakeLists.txt files")
    args = parser.parse_args()
    build = args.build_dir
    if build is None and not args.sources_only:
        parser.error("--build-dir is needed unless --sources-only is given")
    check_includes(args.source_dir)
    check_sources(args.source_dir)
    if args.sources_only:
        return finish()
    check_cli_link_interface(read_link_interfaces(build))
    check_cli_program(args.cli_program or build / "cli" / "tallisk-convert")
    check_convert_symbols(args.convert_library or build / "convert" / "libtallisk_convert.a")
    return finish()


def finish():
    for allowance in sorted(ALLOWED - used_allowances):
        print(f"allowed break no longer found, remove it from ALLOWED: {allowance}")
    for problem in problems:
        print(f"layer rule broken: {problem}")
    if problems:
        return 1
    print("the layers are apart")
    return 0


if __name__ == "__main__":
    sys.exit(main())
