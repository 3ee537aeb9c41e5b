"""End-to-end tests of the real zintavel-gtk window through the accessibility
bus: every widget is found by its role and accessible name, every step is
taken as a screen reader user would take it (actions and keyboard), and what
lands on disk is checked.

Usage: test_atspi_end_to_end.py ZINTAVEL_GTK_BINARY [unittest options]
Exits 77 when the session offers no accessibility bus.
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


class EndToEnd(unittest.TestCase):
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

    def finish_first_run(self, program, audit=None):
        """Walks the welcome pages by their buttons, then skips the tour."""
        welcome = program.window("Welcome to Zintavel", 30)
        for page, button in [("Welcome", "Get Started"), ("Skill Level", "Continue"),
                             ("File Manager", "Continue"), ("Output Location",
                                                             "Start Using Zintavel")]:
            shown = d.page_named(welcome, page)
            if audit is not None:
                audit(f"welcome page {page!r}", shown)
            d.press(d.find_one(shown, "push button", button))
        d.wait_for("the welcome window to close", lambda: program.window_gone("Welcome to Zintavel"))
        window = program.window("Zintavel")
        tour = d.find_one(window, "filler", "Tour step 1 of 5: Choose a Workflow", 30)
        if audit is not None:
            audit("tour", tour)
        d.press(d.find_one(tour, "push button", "Skip Tour"))
        d.wait_for("the tour to close",
                   lambda: not d.find(window, "push button", "Skip Tour"))
        settings = self.settings()
        self.assertTrue(settings["first_run_complete"])
        self.assertTrue(settings["tutorial_complete"])
        return window

    @reports_failures
    def test_main_road_resize_process_and_undo(self):
        program = self.start()
        window = self.finish_first_run(program)

        # The images page lists the three files, each included; the cell that
        # takes the keyboard focus says so too.
        images = d.page_named(window, "Add Images")
        for path in self.sources:
            name = os.path.basename(path)
            check = d.find_one(images, "check box", f"Include {name} in processing")
            self.assertTrue(d.has_state(check, d.pyatspi.STATE_CHECKED), path)
            cells = [n for n in d.descendants(images)
                     if n.name == name and n.getRoleName() != "label"]
            self.assertEqual(len(cells), 1, [c.getRoleName() for c in cells])
            self.assertTrue(d.has_state(cells[0], d.pyatspi.STATE_CHECKED),
                            (path, cells[0].getRoleName()))
        counts = [n.name for n in d.descendants(images)
                  if n.getRoleName() == "label" and n.name.startswith("3 images")]
        self.assertEqual(len(counts), 1)

        # On the Resize page, a width typed into the Width field; the locked
        # aspect ratio carries the height along.
        d.press(d.find_one(window, "push button", "Next"))
        resize = d.page_named(window, "Resize")
        enable = d.find_one(resize, "check box", "Enable Resize")
        if not d.has_state(enable, d.pyatspi.STATE_CHECKED):
            d.press(enable)
        width_field = d.find_one(resize, "spin button", "Width")
        height_field = d.find_one(resize, "spin button", "Height")
        self.assertTrue(d.has_state(d.find_one(resize, "push button", "Lock aspect ratio"),
                                    d.pyatspi.STATE_PRESSED))
        width_field.queryValue().currentValue = 48.0
        d.wait_for("the height to follow the width",
                   lambda: height_field.queryValue().currentValue == 36.0, 10)

        # Ctrl+Return processes; the results page follows.
        d.control_key(d.KEY_RETURN)
        results = d.page_named(window, "Results", 60)
        d.screenshot("atspi-results.png")
        processed = [n.name for n in d.descendants(results) if n.getRoleName() == "label"]
        self.assertIn("3 images", processed)

        out_dir = os.path.join(self.photos, "processed")
        outputs = sorted(os.path.join(out_dir, os.path.basename(p)) for p in self.sources)
        for out in outputs:
            self.assertEqual(d.decode_png_size(out), (48, 36), out)
        for path, data in self.sources.items():
            with open(path, "rb") as f:
                self.assertEqual(f.read(), data, f"{path} was written to")

        with open(self.config_file("history.json"), encoding="utf-8") as f:
            history = json.load(f)
        self.assertEqual(len(history), 1)
        entry = history[0]
        self.assertEqual(entry["output_dir"], out_dir)
        self.assertEqual((entry["total"], entry["succeeded"], entry["failed"]), (3, 3, 0))
        self.assertEqual(sorted(entry["output_files"]), outputs)

        # Ctrl+Z moves the batch's outputs to the trash and says so.
        d.control_key(d.KEY_Z)
        d.wait_for("the undo toast",
                   lambda: d.find(window, "label", "Undo: moved 3 files to trash"), 20)
        trash = os.path.join(self.home, "data", "Trash")
        for out in outputs:
            name = os.path.basename(out)
            self.assertFalse(os.path.exists(out), out)
            self.assertEqual(d.decode_png_size(os.path.join(trash, "files", name)), (48, 36))
            with open(os.path.join(trash, "info", name + ".trashinfo"), encoding="utf-8") as f:
                self.assertIn(f"Path={out}", f.read())
        for path in self.sources:
            self.assertTrue(os.path.exists(path), path)

    @reports_failures
    def test_every_control_on_every_page_has_a_name(self):
        # Every optional step switched on, so Next passes through all of them.
        os.makedirs(os.path.dirname(self.config_file("session.json")))
        with open(self.config_file("session.json"), "w", encoding="utf-8") as f:
            json.dump({f"{step}_enabled": True for step in
                       ("resize", "adjustments", "convert", "compress", "metadata", "watermark",
                        "rename")}, f)
        program = self.start()
        faults = []

        def audit(where, root):
            faults.extend(f"{where}: {fault}" for fault in d.unnamed_controls(root)
                          if not any(fault in seen for seen in faults))

        window = self.finish_first_run(program, audit)
        d.press(d.find_one(window, "push button", "Step 1 of 10: Workflow"))
        audit("page 'Choose a Workflow'", d.page_named(window, "Choose a Workflow"))
        audit("window", window)
        for title in ["Add Images", "Resize", "Adjustments", "Convert", "Compress", "Metadata",
                      "Watermark", "Rename", "Output & Process"]:
            d.press(d.find_one(window, "push button", "Next"))
            audit(f"page {title!r}", d.page_named(window, title))
        # The last step offers Process in Next's place.
        d.press(d.find_one(window, "push button", "Process"))
        d.page_named(window, "Results", 60)
        d.wait_for("the batch toast", lambda: [
            n for n in d.descendants(window)
            if n.getRoleName() == "label" and n.name.startswith("3 images processed")], 20)
        audit("page 'Results' with its toast", window)
        self.assertEqual(faults, [], "\n" + "\n".join(faults))

        # The toast's Undo button, pressed by its name, trashes the batch.
        out_dir = os.path.join(self.photos, "processed")
        outputs = sorted(os.listdir(out_dir))
        self.assertEqual(len(outputs), 3)
        d.press(d.find_one(window, "push button", "Undo"))
        d.wait_for("the outputs to leave", lambda: not os.listdir(out_dir), 20)
        trashed = sorted(os.listdir(os.path.join(self.home, "data", "Trash", "files")))
        self.assertEqual(trashed, outputs)


    @reports_failures
    def test_main_menu_and_every_window_it_opens_have_names(self):
        os.makedirs(os.path.dirname(self.config_file("config.json")))
        with open(self.config_file("config.json"), "w", encoding="utf-8") as f:
            json.dump({"first_run_complete": True, "tutorial_complete": True}, f)
        program = self.start()
        window = program.window("Zintavel")
        d.page_named(window, "Add Images")
        faults = []
        for item in ["Settings", "History", "Keyboard Shortcuts", "What's New"]:
            menu_button = [b for b in d.find(window, "push button", "Main Menu")
                           if d.has_state(b, d.pyatspi.STATE_FOCUSABLE)]
            self.assertEqual(len(menu_button), 1)
            d.press(menu_button[0])
            menu = d.find_one(window, "menu", "Main Menu")
            faults.extend(f"main menu: {f}" for f in d.unnamed_controls(menu))
            before = program.window_names()
            d.press(d.find_one(menu, "menu item", item))
            opened = d.wait_for(f"the window {item!r} opens",
                                lambda: [n for n in program.window_names() if n not in before])
            self.assertEqual(len(opened), 1, opened)
            shown = program.window(opened[0])
            faults.extend(f"{item} window {opened[0]!r}: {f}" for f in d.unnamed_controls(shown))
            d.press(d.find(shown, "push button", "Close")[0])
            d.wait_for(f"the window {opened[0]!r} to close",
                       lambda: opened[0] not in program.window_names())
        self.assertEqual(faults, [], "\n" + "\n".join(faults))


def main():
    global BINARY
    if len(sys.argv) < 2:
        sys.exit(__doc__)
    BINARY = os.path.abspath(sys.argv.pop(1))
    try:
        d.check_accessibility_bus()
    except d.AccessibilityUnavailable as e:
        print(f"SKIP: {e}")
        sys.exit(77)
    # An empty filter keeps unittest from turning pyatspi's deprecation noise back on.
    unittest.main(verbosity=2, warnings="")


if __name__ == "__main__":
    main()
