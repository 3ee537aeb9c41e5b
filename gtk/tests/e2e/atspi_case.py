"""What the end-to-end tests share: each test's home with its sources, the
program started there, the first run walked through, and a screenshot with
the program's output when a test fails. atspi_end_to_end.py sets BINARY
before any test runs.
"""

import functools
import json
import os
import shutil
import sys
import unittest

import atspi_driver as d

BINARY = None

# Each test's sources: name, size, base colour. All 4:3, of different sizes,
# so a width typed on the Resize page gives one output size for all.
SOURCES = [("beach.png", 160, 120, (200, 120, 40)),
           ("city.png", 320, 240, (40, 90, 200)),
           ("forest.png", 200, 150, (30, 160, 60))]


def reports_failures(test):
    """On failure, leaves a screenshot (see atspi_driver.screenshot) and shows
    what the program printed, while the window is still up."""
    @functools.wraps(test)
    def wrapper(self):
        try:
            test(self)
        except BaseException:
            d.screenshot(f"atspi-failed-{test.__name__}.png")
            if self.program:
                sys.stderr.write(f"--- zintavel-gtk output ---\n{self.program.log()}\n")
            raise
    return wrapper


class EndToEndCase(unittest.TestCase):
    """A test's home and program; the tests are in the test_atspi_*.py
    modules."""

    def setUp(self):
        self.program = None
        self.home = d.temp_home()
        self.addCleanup(shutil.rmtree, self.home, True)
        self.photos = os.path.join(self.home, "trip")
        self.sources = {}
        for name, w, h, colour in SOURCES:
            path = os.path.join(self.photos, name)
            self.sources[path] = d.write_png(path, w, h, colour)

    def start(self):
        program = d.Program(BINARY, self.home, sorted(self.sources))
        self.addCleanup(program.stop)
        self.program = program
        return program

    def config_file(self, name):
        return os.path.join(self.home, "config", "zintavel", name)

    def settings(self):
        with open(self.config_file("config.json"), encoding="utf-8") as f:
            return json.load(f)

    def close_welcome(self, program, audit=None):
        """Walks the welcome pages by their buttons; the main window."""
        welcome = program.window("Welcome to Zintavel", 30)
        for page, button in [("Welcome", "Get Started"), ("Skill Level", "Continue"),
                             ("File Manager", "Continue"), ("Output Location",
                                                             "Start Using Zintavel")]:
            shown = d.page_named(welcome, page)
            if audit is not None:
                audit(f"welcome page {page!r}", shown)
            d.press(d.find_one(shown, "push button", button))
        d.wait_for("the welcome window to close", lambda: program.window_gone("Welcome to Zintavel"))
        return program.window("Zintavel")

    def finish_first_run(self, program, audit=None):
        """Walks the welcome pages by their buttons, then skips the tour."""
        window = self.close_welcome(program, audit)
        # Started with images, the window shows the Images page, which the
        # tour's first stop speaks of.
        tour = d.find_one(window, "dialog", "Tour step 1 of 5: Add Your Images", 30)
        if audit is not None:
            audit("tour", tour)
        d.press(d.find_one(tour, "push button", "Skip Tour"))
        d.wait_for("the tour to close",
                   lambda: not d.find(window, "push button", "Skip Tour"))
        settings = self.settings()
        self.assertTrue(settings["first_run_complete"])
        self.assertTrue(settings["tutorial_complete"])
        return window

    def write_config(self, **settings):
        os.makedirs(os.path.dirname(self.config_file("config.json")), exist_ok=True)
        with open(self.config_file("config.json"), "w", encoding="utf-8") as f:
            json.dump({"first_run_complete": True, "tutorial_complete": True, **settings}, f)
