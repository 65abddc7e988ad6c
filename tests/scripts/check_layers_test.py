#!/usr/bin/python3
"""The layer check (scripts/check-layers.py) over small source trees: each breach it
must find, and trees it must pass."""

import os
import subprocess
import sys
import tempfile
import unittest

SCRIPT = os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "..", "scripts", "check-layers.py")

# Every tree starts from these files, which break no rule.
BASE = {
    "sys/files/file_io.h": "#pragma once\n#include <string>\n",
    "store/hive.h": '#pragma once\n#include "sys/files/file_io.h"\n',
    "core/switch.h": '#pragma once\n#include "store/hive.h"\n#include "sys/files/file_io.h"\n',
    "ui/form.cpp": '#include "core/switch.h"\n',
    "tests/core/switch_test.cpp": '#include "core/switch.h"\n#include "ui/form.cpp"\n',
}


def run(extra):
    with tempfile.TemporaryDirectory() as root:
        for path, text in {**BASE, **extra}.items():
            os.makedirs(os.path.dirname(os.path.join(root, path)), exist_ok=True)
            with open(os.path.join(root, path), "w", encoding="utf-8") as out:
                out.write(text)
        done = subprocess.run([sys.executable, SCRIPT, root], capture_output=True, text=True, check=False)
        return done.returncode, done.stdout


class CheckLayersTest(unittest.TestCase):
    def test_a_tree_within_its_layers_passes(self):
        status, out = run({"sys/text/profile.cpp": '#include "sys/files/file_io.h"\n#include "missing/elsewhere.h"\n'})
        self.assertEqual(status, 0, out)
        self.assertIn("0 breach(es)", out)

    def test_each_forbidden_include_is_named_with_its_line(self):
        cases = [
            ("sys/net/route.cpp", "core/switch.h", "sys/net/route.cpp:2: sys/ includes core/switch.h"),
            ("sys/net/route.cpp", "store/hive.h", "sys/net/route.cpp:2: sys/ includes store/hive.h"),
            ("sys/net/route.cpp", "ui/form.cpp", "sys/net/route.cpp:2: sys/ includes ui/form.cpp"),
            ("store/index.cpp", "core/switch.h", "store/index.cpp:2: store/ includes core/switch.h"),
            ("store/index.cpp", "ui/form.cpp", "store/index.cpp:2: store/ includes ui/form.cpp"),
            ("core/main.cpp", "ui/form.cpp", "core/main.cpp:2: core/ includes ui/form.cpp"),
        ]
        for source, target, expected in cases:
            with self.subTest(source=source, target=target):
                status, out = run({source: f'#include <vector>\n#  include "{target}"\n'})
                self.assertEqual(status, 1, out)
                self.assertIn(expected, out.splitlines())

    def test_include_cycles_are_found_across_folders_and_in_one_file(self):
        status, out = run({
            "core/a.h": '#pragma once\n#include "core/b.h"\n',
            "core/b.h": '#pragma once\n#include "mail/c.h"\n',
            "mail/c.h": '#pragma once\n#include "core/a.h"\n',
            "ui/self.h": '#pragma once\n#include "self.h"\n',
        })
        self.assertEqual(status, 1, out)
        self.assertIn("include cycle among: core/a.h, core/b.h, mail/c.h", out.splitlines())
        self.assertIn("include cycle among: ui/self.h", out.splitlines())

    def test_a_file_included_by_many_is_no_cycle(self):
        status, out = run({f"core/user{i}.cpp": '#include "core/switch.h"\n#include "store/hive.h"\n' for i in range(5)})
        self.assertEqual(status, 0, out)


if __name__ == "__main__":
    unittest.main()
