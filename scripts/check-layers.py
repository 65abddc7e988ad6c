#!/usr/bin/env python3
"""Checks the layers of the sources by their #include "..." lines.

  sys/   talks to the operating system: it includes neither core/, store/ nor ui/
  store/ keeps the registry file: it may include sys/, never core/ or ui/
  core/  decides: it never includes ui/
and no file reaches itself again through its includes (no include cycles).

Usage: check-layers.py [source dir]   (default: the folder above this script)
Prints every breach and ends with status 1 when there is one.
"""

import os
import re
import sys

# The folders of the program's own code; tests, benchmarks and fuzz targets stand
# outside the layers but their includes still may not form cycles.
CODE_DIRS = ("core", "follow", "install", "mail", "store", "sys", "ui")
OTHER_DIRS = ("bench", "fuzz", "tests")
SUFFIXES = (".h", ".hpp", ".c", ".cc", ".cpp")

# For each layer, the folders it must never include.
FORBIDDEN = {
    "sys": ("core", "store", "ui"),
    "store": ("core", "ui"),
    "core": ("ui",),
}

INCLUDE = re.compile(r'^\s*#\s*include\s*"([^"]+)"')


def sources(root):
    for top in CODE_DIRS + OTHER_DIRS:
        for folder, dirs, files in os.walk(os.path.join(root, top)):
            dirs.sort()
            for name in sorted(files):
                if name.endswith(SUFFIXES):
                    yield os.path.relpath(os.path.join(folder, name), root)


def includes(root, path):
    """The project files path includes, as paths from the root, with their line numbers."""
    found = []
    with open(os.path.join(root, path), encoding="utf-8", errors="replace") as text:
        for number, line in enumerate(text, 1):
            match = INCLUDE.match(line)
            if not match:
                continue
            name = match.group(1)
            # Includes are written from the source root; a name beside the file also counts.
            for candidate in (name, os.path.normpath(os.path.join(os.path.dirname(path), name))):
                if os.path.isfile(os.path.join(root, candidate)):
                    found.append((candidate, number))
                    break
    return found


def layer_breaches(graph):
    breaches = []
    for path, edges in graph.items():
        layer = path.split("/", 1)[0]
        for target, number in edges:
            if target.split("/", 1)[0] in FORBIDDEN.get(layer, ()):
                breaches.append(f"{path}:{number}: {layer}/ includes {target}")
    return breaches


def cycles(graph):
    """Each include cycle once, as the list of its files (Tarjan's strongly connected components)."""
    index, low, on_stack, stack, found = {}, {}, set(), [], []
    counter = [0]

    def visit(start):
        # Iterative, so that a long include chain cannot overflow Python's stack.
        work = [(start, iter(graph.get(start, ())))]
        index[start] = low[start] = counter[0]
        counter[0] += 1
        stack.append(start)
        on_stack.add(start)
        while work:
            node, edges = work[-1]
            advanced = False
            for target, _ in edges:
                if target not in index:
                    index[target] = low[target] = counter[0]
                    counter[0] += 1
                    stack.append(target)
                    on_stack.add(target)
                    work.append((target, iter(graph.get(target, ()))))
                    advanced = True
                    break
                if target in on_stack:
                    low[node] = min(low[node], index[target])
            if advanced:
                continue
            work.pop()
            if work:
                low[work[-1][0]] = min(low[work[-1][0]], low[node])
            if low[node] == index[node]:
                component = []
                while True:
                    member = stack.pop()
                    on_stack.discard(member)
                    component.append(member)
                    if member == node:
                        break
                self_include = any(target == node for target, _ in graph.get(node, ()))
                if len(component) > 1 or self_include:
                    found.append(sorted(component))

    for node in sorted(graph):
        if node not in index:
            visit(node)
    return found


def main():
    root = os.path.abspath(sys.argv[1] if len(sys.argv) > 1 else os.path.join(os.path.dirname(__file__), ".."))
    graph = {path: includes(root, path) for path in sources(root)}
    problems = layer_breaches(graph)
    problems += ["include cycle among: " + ", ".join(cycle) for cycle in cycles(graph)]
    for problem in problems:
        print(problem)
    print(f"{len(graph)} files checked, {len(problems)} breach(es)")
    return 1 if problems else 0


if __name__ == "__main__":
    sys.exit(main())
