#!/usr/bin/env python3
"""Tests of check_layers.py on small trees made in a temporary folder."""
import os
import subprocess
import sys
import tempfile
import unittest

CHECKER = os.path.join(os.path.dirname(os.path.abspath(__file__)), "check_layers.py")


def run_checker(files, order=None):
    """Writes the files ({path: text}) into a new tree and runs the checker on it, with the project's
    own order or, given `order`, with that text as the order file."""
    with tempfile.TemporaryDirectory() as root:
        for path, text in files.items():
            full = os.path.join(root, path)
            os.makedirs(os.path.dirname(full), exist_ok=True)
            with open(full, "w", encoding="utf-8") as f:
                f.write(text)
        command = [sys.executable, CHECKER, root]
        if order is not None:
            order_file = os.path.join(root, "order.md")
            with open(order_file, "w", encoding="utf-8") as f:
                f.write(order)
            command = [sys.executable, CHECKER, "--order", order_file, root]
        done = subprocess.run(command, capture_output=True, text=True)
        return done.returncode, done.stdout


def include(path):
    return f'#include "{path}"\n'


class CheckLayersTest(unittest.TestCase):
    def test_cases(self):
        cases = [
            ("downward arrows and arrows within a layer pass",
             {"engine/world/room.cpp": include("engine/core/rvalue.h") + include("engine/world/room.h"),
              "engine/world/room.h": "",
              "engine/core/rvalue.h": include("engine/base/mutex.h"),
              "engine/base/mutex.h": include("engine/platform/timing.h"),
              "engine/platform/timing.h": include("engine/base/spin_wait.h"),
              "engine/base/spin_wait.h": "",
              "game/lang/vm.cpp": include("engine/app/settings.h"),
              "engine/app/settings.h": ""},
             0, []),
            ("an upward arrow fails and names the file and line",
             {"engine/core/gc.cpp": "// collector\n" + include("engine/app/settings.h"),
              "engine/app/settings.h": ""},
             1, ["upward include: engine/core/gc.cpp:2: engine/core -> engine/app"]),
            ("a header and its source form one module, so a loop through them is a circle",
             {"engine/base/console.h": "",
              "engine/base/console.cpp": include("engine/platform/log.h"),
              "engine/platform/log.h": "",
              "engine/platform/log.cpp": include("engine/base/console.h")},
             1, ["circle across areas: 2 modules of engine/base, engine/platform"]),
            ("a loop inside one area is no circle across areas",
             {"engine/core/a.h": "", "engine/core/a.cpp": include("engine/core/b.h"),
              "engine/core/b.h": "", "engine/core/b.cpp": include("engine/core/a.h")},
             0, []),
            ("an area missing from the order fails, as a source and as a target",
             {"engine/haptics/rumble.cpp": include("engine/core/gc.h"),
              "engine/core/gc.h": "",
              "engine/app/start.cpp": include("engine/haptics/rumble.h"),
              "engine/haptics/rumble.h": ""},
             1, ["unplaced area: engine/haptics/rumble.cpp: area engine/haptics has no place",
                 "unplaced area: engine/app/start.cpp:1: includes engine/haptics/rumble.h: area "
                 "engine/haptics has no place"]),
            ("an include of a file that does not exist fails",
             {"engine/core/gc.cpp": include("engine/core/gone.h")},
             1, ["missing file: engine/core/gc.cpp:1: includes engine/core/gone.h"]),
        ]
        for what, files, status, lines in cases:
            with self.subTest(what):
                code, out = run_checker(files)
                self.assertEqual(code, status, out)
                for line in lines:
                    self.assertIn(line, out)

    def test_order_file(self):
        heading = "# Layout\n\n## The areas' order\n\nText.\n\n"
        tree = {"engine/core/gc.cpp": include("engine/base/mutex.h"), "engine/base/mutex.h": ""}
        cases = [
            ("layers are read from the numbered lines, wrapped text between them",
             heading + "1. `engine/base`, `engine/platform`: the bottom,\n   and more.\n"
                       "2. `engine/core`: values.\n",
             0, []),
            ("an order read the other way round makes the include upward",
             heading + "1. `engine/core`: values.\n2. `engine/base`: the bottom.\n",
             1, ["upward include: engine/core/gc.cpp:1: engine/core -> engine/base"]),
            ("the numbered lines of a later section are not the order",
             heading + "1. `engine/base`: the bottom.\n\n## Other\n\n2. `engine/core`: values.\n",
             1, ["area engine/core has no place"]),
            ("a gap in the numbers fails",
             heading + "1. `engine/base`: the bottom.\n3. `engine/core`: values.\n",
             1, ["order:", "layer 3 stands where layer 2 belongs"]),
            ("an area named twice fails",
             heading + "1. `engine/base`: the bottom.\n2. `engine/core`, `engine/base`: values.\n",
             1, ["order:", "area engine/base is named twice"]),
            ("a file without the heading fails",
             "# Layout\n\n1. `engine/base`: the bottom.\n",
             1, ["order:", "no heading"]),
        ]
        for what, order, status, lines in cases:
            with self.subTest(what):
                code, out = run_checker(tree, order)
                self.assertEqual(code, status, out)
                for line in lines:
                    self.assertIn(line, out)

    def test_the_projects_order_names_every_engine_area(self):
        sys.path.insert(0, os.path.dirname(CHECKER))
        import check_layers
        layers = check_layers.read_order(check_layers.ORDER_FILE)
        named = {area for layer in layers for area in layer}
        root = os.path.join(os.path.dirname(CHECKER), "..")
        for entry in sorted(os.listdir(os.path.join(root, "engine"))):
            if os.path.isdir(os.path.join(root, "engine", entry)):
                self.assertIn(f"engine/{entry}", named)
        self.assertEqual(layers[0], ["engine/base", "engine/platform"])
        self.assertEqual(layers[-2:], [["game"], ["tools"]])


if __name__ == "__main__":
    unittest.main()
