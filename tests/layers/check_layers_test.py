#!/usr/bin/env python3
"""The layer check fails on an include or a compiled source that points the
wrong way, and passes the ones the layer table allows.

Each row builds a small source tree holding one file and runs
scripts/check-layers.py --sources-only on it."""

import subprocess
import sys
import tempfile
import unittest
from pathlib import Path

SCRIPT = Path(__file__).resolve().parents[2] / "scripts" / "check-layers.py"

# (file, its text, what the check must say; None: the check passes)
CASES = [
    # framework/ uses nothing of the converter or the program's own folders
    ("framework/core/Roll.h", '#include "convert/MidiReader.h"\n', "framework/core/Roll.h: line 1 includes convert/MidiReader.h"),
    ("framework/core/Menu.h", '#include "res/MenuRes.h"\n', "framework/core/Menu.h: line 1 includes res/MenuRes.h"),
    ("framework/core/Edit.cpp", "#include <QWidget>\n", "framework/core/Edit.cpp: line 1 includes QWidget"),
    ("framework/qt/Pane.cpp", '#include "../../document/TalliskDoc.h"\n', "framework/qt/Pane.cpp: line 1 includes ../../document/TalliskDoc.h"),
    ("framework/qt/Pane.cpp", '#include "frame/MainFrame.h"\n', "framework/qt/Pane.cpp: line 1 includes frame/MainFrame.h"),
    ("framework/qt/Report.cpp", '#include "convert/report/Report.h"\n', "framework/qt/Report.cpp: line 1 includes convert/report/Report.h"),
    ("framework/qt/Pane.cpp", '#include "options/CommandLine.h"\n', "framework/qt/Pane.cpp: line 1 includes options/CommandLine.h"),
    ("framework/qt/Pane.cpp", "#include <QWidget>\n", None),
    # res/ uses only the framework's core
    ("res/MenuRes.h", '#include "document/TalliskDoc.h"\n', "res/MenuRes.h: line 1 includes document/TalliskDoc.h"),
    ("res/Icons.cpp", "#include <QIcon>\n", "res/Icons.cpp: line 1 includes QIcon"),
    ("res/Icons.cpp", '#include "framework/qt/QtBackend.h"\n', "res/Icons.cpp: line 1 includes framework/qt/QtBackend.h"),
    ("res/MenuRes.h", '#include "framework/core/Resource.h"\n', None),
    # web/ uses the converter's libraries, nothing of cli/
    ("web/Page.cpp", '#include "cli/CommandLine.h"\n', "web/Page.cpp: line 1 includes cli/CommandLine.h"),
    ("web/Page.cpp", '  #  include "framework/core/Document.h"\n', "web/Page.cpp: line 1 includes framework/core/Document.h"),
    ("web/Page.cpp", '#include "convert/report/Report.h"\n#include "options/CommandLine.h"\n', None),
    ("web/CMakeLists.txt", "tallisk_library(x SOURCES ${PROJECT_SOURCE_DIR}/cli/ConvertTool.cpp)\n",
     "web/CMakeLists.txt: line 1 compiles cli/ConvertTool.cpp"),
    ("web/CMakeLists.txt", "add_executable(x ../cli/Batch.cpp)\n", "web/CMakeLists.txt: line 1 compiles cli/Batch.cpp"),
    ("web/CMakeLists.txt", "# cli/Old.cpp was compiled here\ntallisk_executable(x SOURCES Bindings.cpp)\n", None),
    # the converter at the bottom
    ("convert/Midi.cpp", '#include "document/TalliskDoc.h"\n', "convert/Midi.cpp: line 1 includes document/TalliskDoc.h"),
    ("convert/report/Report.cpp", '#include "framework/core/Document.h"\n', "convert/report/Report.cpp: line 1 includes framework/core/Document.h"),
    ("convert/Midi.cpp", '#include "filewriter/FileWriter.h"\n', "convert/Midi.cpp: line 1 includes filewriter/FileWriter.h"),
    ("convert/check/Check.cpp", '#include "convert/MidiReader.h"\n', None),
    ("options/CommandLine.cpp", '#include "cli/ConvertTool.h"\n', "options/CommandLine.cpp: line 1 includes cli/ConvertTool.h"),
    ("options/CommandLine.cpp", '#include "document/TalliskDoc.h"\n', "options/CommandLine.cpp: line 1 includes document/TalliskDoc.h"),
    ("options/ReportInputOf.cpp", '#include "convert/report/Report.h"\n', None),
    ("filewriter/FileWriter.cpp", '#include "convert/MidiReader.h"\n', "filewriter/FileWriter.cpp: line 1 includes convert/MidiReader.h"),
    # the program's folders and the CLI
    ("document/Doc.cpp", '#include "frame/MainFrame.h"\n', "document/Doc.cpp: line 1 includes frame/MainFrame.h"),
    ("frame/MainFrame.cpp", '#include "app/TalliskApp.h"\n', "frame/MainFrame.cpp: line 1 includes app/TalliskApp.h"),
    ("app/TalliskApp.cpp", "#include <QWidget>\n", "app/TalliskApp.cpp: line 1 includes QWidget"),
    ("app/main.cpp", '#include <QApplication>\n#include "framework/qt/QtBackend.h"\n', None),
    ("cli/Tool.cpp", '#include "framework/core/Document.h"\n', "cli/Tool.cpp: line 1 includes framework/core/Document.h"),
    ("cli/Tool.cpp", '#include "web/Bindings.h"\n', "cli/Tool.cpp: line 1 includes web/Bindings.h"),
]


class LayerRules(unittest.TestCase):
    def test_each_upward_include_fails_and_each_allowed_one_passes(self):
        for path, text, expected in CASES:
            with self.subTest(path=path, text=text), tempfile.TemporaryDirectory() as tree:
                file = Path(tree) / path
                file.parent.mkdir(parents=True)
                file.write_text(text)
                run = subprocess.run([sys.executable, str(SCRIPT), "--source-dir", tree, "--sources-only"],
                                     capture_output=True, text=True)
                if expected is None:
                    self.assertEqual(run.returncode, 0, run.stdout + run.stderr)
                    self.assertNotIn("layer rule broken", run.stdout)
                else:
                    self.assertEqual(run.returncode, 1, run.stdout + run.stderr)
                    self.assertIn("layer rule broken: " + expected, run.stdout)


if __name__ == "__main__":
    unittest.main()
