"""Runs the end-to-end tests of the real zintavel-gtk window through the
accessibility bus: every test_*.py module beside this file.

Usage: atspi_end_to_end.py ZINTAVEL_GTK_BINARY [unittest options] [tests]
Tests are named by module, e.g. test_atspi_keyboard or
test_atspi_end_to_end.EndToEnd.test_main_road_resize_process_and_undo.
Exits 77 when the session offers no accessibility bus.
"""

import glob
import os
import sys
import unittest

import atspi_case
import atspi_driver as d


def main():
    if len(sys.argv) < 2:
        sys.exit(__doc__)
    atspi_case.BINARY = os.path.abspath(sys.argv.pop(1))
    try:
        d.check_accessibility_bus()
    except d.AccessibilityUnavailable as e:
        print(f"SKIP: {e}")
        sys.exit(77)
    here = os.path.dirname(os.path.abspath(__file__))
    modules = sorted(os.path.splitext(os.path.basename(path))[0]
                     for path in glob.glob(os.path.join(here, "test_*.py")))
    # An empty filter keeps unittest from turning pyatspi's deprecation noise back on.
    unittest.main(module=None, defaultTest=modules, verbosity=2, warnings="")


if __name__ == "__main__":
    main()
