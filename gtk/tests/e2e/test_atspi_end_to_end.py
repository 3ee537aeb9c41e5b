"""End-to-end tests of the real zintavel-gtk window through the accessibility
bus: every widget is found by its role and accessible name, every step is
taken as a screen reader user would take it (actions and keyboard), and what
lands on disk is checked. Run by atspi_end_to_end.py.
"""

import json
import os
import shutil
import threading

import atspi_case as c
import atspi_driver as d
from atspi_case import reports_failures


def workflow_dot(window):
    """The step indicator's Workflow dot, "Step 1 of N: Workflow", N the
    steps it shows (those switched on, once past the first step), with
    "(completed)" once it was visited."""
    def probe():
        for node in d.descendants(window):
            try:
                name = node.name
                if (name.startswith("Step 1 of ") and ": Workflow" in name
                        and node.getRoleName() == "push button"):
                    return node
            except d.GLib.Error:  # objects vanish while a page changes
                continue
        return None
    return d.wait_for("the Workflow step's dot", probe)


def current_step_dot(window):
    """The name of the step indicator's dot for the current step, or None."""
    for node in d.descendants(window):
        try:
            if node.name.endswith("(current)") and node.getRoleName() == "push button":
                return node.name
        except d.GLib.Error:  # objects vanish while a page changes
            continue
    return None


class EndToEnd(c.EndToEndCase):

    @reports_failures
    def test_next_describes_itself_after_add_to_queue(self):
        # Back on Workflow after Add to Queue, Next once described itself as
        # "Start processing (Ctrl+Enter)".
        self.write_config()
        program = self.start()
        window = program.window("Zintavel")
        d.page_named(window, "Add Images")
        for _ in range(10):
            if d.find(window, "push button", "Process"):
                break
            step = current_step_dot(window)
            d.press(d.find_one(window, "push button", "Next"))
            # The next page's buttons are read once the move is done.
            d.wait_for("the next step", lambda: current_step_dot(window) != step)
        process = d.find_one(window, "push button", "Process")
        self.assertEqual(process.description, "Start processing (Ctrl+Enter)")
        d.press(d.find_one(window, "push button", "Add to Queue"))
        d.page_named(window, "Choose a Workflow")
        next_button = d.find_one(window, "push button", "Next")
        self.assertEqual(next_button.description, "Go to next step (Alt+Right)")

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
    def test_opened_names_arrive_whole_at_start_and_in_a_running_window(self):
        """Files handed over at the start and to the running window by a
        second start arrive byte for byte: a line break in a name does not
        split it into other files (b.png beside "a\\nb.png", the folder ".."
        out of "c\\n..\\nz.png"), a Latin-1 name is not dropped, and each is
        processed under its own name."""
        folder = os.path.join(os.fsencode(self.home), b"odd")
        handed = [b"a\nb.png", b"c\n..\nz.png", b"caf\xe9.png"]
        for name in handed + [b"b.png", b"z.png", b"d\ne.png"]:
            d.write_png(os.path.join(folder, name), 40, 30, (90, 60, 30))
        self.sources = {os.path.join(folder, n): None for n in handed}
        program = self.start()
        window = self.finish_first_run(program)
        images = d.page_named(window, "Add Images")

        def listed(count, names):
            d.wait_for(f"{count} images listed", lambda: [
                n for n in d.descendants(images)
                if n.getRoleName() == "label" and n.name.startswith(f"{count} images")])
            for name in names:
                check = d.find_one(images, "check box", f"Include {name} in processing")
                self.assertTrue(d.has_state(check, d.pyatspi.STATE_CHECKED), name)
            # Names that are not UTF-8 show as "unknown".
            for name in ("b.png", "z.png", "c", ".."):
                self.assertFalse(d.find(images, "check box", f"Include {name} in processing"))

        listed(3, ["a\nb.png", "c\n..\nz.png", "unknown"])
        program.start_again([os.path.join(folder, b"d\ne.png")])
        listed(4, ["a\nb.png", "c\n..\nz.png", "unknown", "d\ne.png"])

        d.control_key(d.KEY_RETURN)
        d.page_named(window, "Results", 60)
        out_dir = os.path.join(folder, b"processed")
        made = d.wait_for("the four outputs", lambda: os.path.isdir(out_dir) and len(
            os.listdir(out_dir)) == 4 and sorted(os.listdir(out_dir)), 30)
        # A stem that is not UTF-8 is written as "output".
        self.assertEqual(made, sorted([b"a\nb.png", b"c\n..\nz.png", b"output.png",
                                       b"d\ne.png"]))
        for name in made:
            self.assertEqual(d.decode_png_size(os.path.join(out_dir, name)), (40, 30), name)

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

        # Drop-down items once had empty names, and check boxes, radio rows and
        # drop-down rows no action a screen reader could run.
        def audit(where, root):
            found = d.unnamed_controls(root) + d.actionless_controls(root)
            faults.extend(f"{where}: {fault}" for fault in found
                          if not any(fault in seen for seen in faults))

        def audit_drop_downs(where, root):
            """Every drop-down row opens by its action; its items are named
            and each can be chosen by its own."""
            for combo in [n for n in d.descendants(root) if n.getRoleName() == "combo box"]:
                if d.has_state(combo, d.pyatspi.STATE_SENSITIVE) and not d.folded_away(combo):
                    faults.extend(f"{where}: {fault}" for fault in d.drop_down_faults(combo))

        window = self.finish_first_run(program, audit)
        d.press(workflow_dot(window))
        audit("page 'Choose a Workflow'", d.page_named(window, "Choose a Workflow"))
        audit("window", window)
        for title in ["Add Images", "Resize", "Adjustments", "Convert", "Compress", "Metadata",
                      "Watermark", "Rename", "Output & Process"]:
            d.press(d.find_one(window, "push button", "Next"))
            page = d.page_named(window, title)
            audit(f"page {title!r}", page)
            audit_drop_downs(f"page {title!r}", page)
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

    def install_folder_viewer(self):
        """A stand-in file manager, this home's default for folders: it notes
        each folder it is asked to show in the file it returns."""
        shown = os.path.join(self.home, "shown-folders.txt")
        script = os.path.join(self.home, "show-folder")
        with open(script, "w", encoding="utf-8") as f:
            f.write(f'#!/bin/sh\nprintf "%s\\n" "$@" >> "{shown}"\n')
        os.chmod(script, 0o755)
        apps = os.path.join(self.home, "data", "applications")
        os.makedirs(apps, exist_ok=True)
        with open(os.path.join(apps, "show-folder.desktop"), "w", encoding="utf-8") as f:
            f.write("[Desktop Entry]\nType=Application\nName=Show Folder\nNoDisplay=true\n"
                    f"Exec={script} %f\nMimeType=inode/directory;\n")
        os.makedirs(os.path.join(self.home, "config"), exist_ok=True)
        with open(os.path.join(self.home, "config", "mimeapps.list"), "w", encoding="utf-8") as f:
            f.write("[Default Applications]\ninode/directory=show-folder.desktop\n")
        return shown

    def opens_and_cancel(self, program, node, title):
        """Activates `node` by its action, waits for the window `title`, then
        closes that window by its Cancel button."""
        d.press(node)
        chooser = program.window(title)
        # GTK 4.8's own chooser reads its button "_Cancel Cancel".
        cancel = d.wait_for(f"the Cancel button of {title!r}", lambda: [
            n for n in d.descendants(chooser)
            if n.getRoleName() == "push button" and n.name.split()[-1:] == ["Cancel"]])
        d.press(cancel[0])
        d.wait_for(f"the window {title!r} to close", lambda: program.window_gone(title))

    @reports_failures
    def test_alert_progress_and_results_rows_through_their_actions(self):
        # A broken first image pauses the run (one image at a time), so the
        # progress bar is read mid-run; an output already there asks first.
        self.write_config(error_behavior="PauseOnError", thread_count={"Manual": 1})
        broken = os.path.join(self.photos, "a-broken.png")
        with open(broken, "wb") as f:
            f.write(b"not a picture")
        self.sources[broken] = b"not a picture"
        out_dir = os.path.join(self.photos, "processed")
        os.makedirs(out_dir)
        with open(os.path.join(out_dir, "beach.png"), "wb") as f:
            f.write(b"old")
        shown_folders = self.install_folder_viewer()
        program = self.start()
        window = program.window("Zintavel")
        d.page_named(window, "Add Images")
        d.control_key(d.KEY_RETURN)

        # Each answer of the alert is read once, by its label, and offered
        # once: libadwaita lays the answers out twice, one layout shown.
        alert = program.window("Files Already Exist")
        self.assertEqual(alert.getRoleName(), "dialog")
        auto_rename = d.find_one(alert, "push button", "Auto-rename")
        buttons = [n.name for n in d.descendants(alert) if n.getRoleName() == "push button"]
        self.assertEqual(sorted(buttons), ["Auto-rename", "Overwrite All", "Skip Existing"])
        self.assertEqual(d.unnamed_controls(alert), [])
        d.press(auto_rename)

        # Paused on the broken image: the bar says where the run is on one
        # scale, 0 to 1, the same fraction the count line shows.
        d.find_one(window, "push button", "Resume", 60)
        bar = d.find_one(window, "progress bar", "Processing progress")
        value = bar.queryValue()
        counts = [n.name for n in d.descendants(window)
                  if n.getRoleName() == "label" and n.name.endswith(" / 4 images")]
        self.assertEqual(len(counts), 1, counts)
        done = int(counts[0].split(" / ")[0])
        self.assertTrue(0 < done < 4, counts[0])
        self.assertEqual((value.minimumValue, value.maximumValue), (0.0, 1.0))
        self.assertAlmostEqual(value.currentValue, done / 4)
        d.screenshot("atspi-paused-progress.png")
        d.press(d.find_one(window, "push button", "Resume"))

        results = d.page_named(window, "Results", 60)
        with open(os.path.join(out_dir, "beach.png"), "rb") as f:
            self.assertEqual(f.read(), b"old")
        for name in ("beach_1.png", "city.png", "forest.png"):
            d.decode_png_size(os.path.join(out_dir, name))
        self.assertFalse(os.path.exists(os.path.join(out_dir, "a-broken.png")))

        # Every row that acts on a click offers that act to a screen reader.
        rows = {name: d.find_one(results, "list item", name)
                for name in ("Open Output Folder", "Process Another Batch", "Save as Preset",
                             "Add to Queue")}
        for name, row in rows.items():
            self.assertEqual(d.action_names(row), ["item.activate"], name)
        self.assertEqual(d.action_names(d.find_one(results, "list item", "Output size")), [])

        d.press(rows["Open Output Folder"])
        def shown():
            with open(shown_folders, encoding="utf-8") as f:
                return f.read().splitlines()
        d.wait_for("the file manager", lambda: os.path.exists(shown_folders))
        d.wait_for("the output folder shown", lambda: shown() == [out_dir])

        d.press(rows["Save as Preset"])
        dialog = program.window("Save as Preset")
        d.find_one(dialog, "text", "Preset Name").queryEditableText().setTextContents("Trip")
        d.press(d.find_one(dialog, "push button", "Save New Preset"))
        d.wait_for("the dialog to close", lambda: program.window_gone("Save as Preset"))
        with open(self.config_file(os.path.join("presets", "Trip.json")),
                  encoding="utf-8") as f:
            self.assertEqual(json.load(f)["name"], "Trip")

        # The results' batch has run: Add to Queue says so and starts afresh.
        d.press(rows["Add to Queue"])
        d.wait_for("the queue's answer", lambda: d.find(
            window, "label", "Add the next batch's images, then choose Add to Queue"))
        workflow = d.page_named(window, "Choose a Workflow")

        # The saved preset's card applies it and moves on, as a click does.
        card = d.wait_for("the saved preset's card", lambda: [
            n for n in d.descendants(workflow)
            if n.getRoleName() == "table cell" and n.name.startswith("Trip: ")])
        self.assertEqual(len(card), 1)
        d.press(card[0])
        d.page_named(window, "Add Images")

    @reports_failures
    def test_workflow_cards_and_output_location_through_their_actions(self):
        self.write_config()
        program = self.start()
        window = program.window("Zintavel")
        d.page_named(window, "Add Images")
        d.press(workflow_dot(window))
        workflow = d.page_named(window, "Choose a Workflow")
        grid = d.find_one(workflow, "table", "Workflow preset selection grid")
        for card in d.descendants(grid):
            if card.getRoleName() == "table cell":
                self.assertEqual(d.action_names(card), ["item.activate"], card.name)

        # Custom shows its switches; Import opens the file chooser.
        self.assertEqual(d.find(workflow, "list", "Custom Workflow"), [])
        d.press(d.find_one(grid, "table cell", "Custom: Pick and choose operations"))
        d.find_one(workflow, "list", "Custom Workflow")
        self.opens_and_cancel(program, d.find_one(workflow, "table cell", "Import preset from file"),
                              "Import Preset")

        # A built-in preset applies and moves on; its steps are set, so Next
        # goes from the images to the output, whose summary is the preset's.
        d.press(d.find_one(grid, "table cell", "Privacy Clean: Strip all metadata, no other changes"))
        d.page_named(window, "Add Images")
        d.press(d.find_one(window, "push button", "Next"))
        output = d.page_named(window, "Output & Process")
        summary = d.find_one(output, "list item", "Strip all metadata").parent
        self.assertEqual([n.name for n in summary], ["Strip all metadata"])
        self.opens_and_cancel(program, d.find_one(output, "list item", "Output Location"),
                              "Choose Output Folder")

        d.press(d.find_one(window, "push button", "Process"))
        results = d.page_named(window, "Results", 60)
        out_dir = os.path.join(self.photos, "processed")
        for name, w, h, _ in c.SOURCES:
            self.assertEqual(d.decode_png_size(os.path.join(out_dir, name)), (w, h))
        d.press(d.find_one(results, "list item", "Process Another Batch"))
        d.page_named(window, "Choose a Workflow")

    @reports_failures
    def test_percent_and_locked_width_keep_each_image_shape(self):
        # Once a percentage, or a width with the lock on, became both sides
        # of the first image, and every image was written at that size.
        self.write_config(skill_level="Detailed", overwrite_behavior="Overwrite")
        shutil.rmtree(self.photos)
        self.sources = {}
        for name, w, h in [("a-wide.png", 640, 400), ("b-photo.png", 480, 320),
                           ("c-small.png", 200, 150)]:
            path = os.path.join(self.photos, name)
            self.sources[path] = d.write_png(path, w, h, (120, 90, 200))
        out_dir = os.path.join(self.photos, "processed")

        def sizes_after(steps):
            """Starts the program with the images, takes Alt+Right to the
            Resize page, runs `steps` there, then Ctrl+Return; the sizes written.
            Each start begins in pixels: the session keeps the unit."""
            with open(self.config_file("session.json"), "w", encoding="utf-8") as f:
                json.dump({"resize_enabled": True, "resize_width": 1200, "resize_height": 0}, f)
            program = self.start()
            window = program.window("Zintavel")
            d.page_named(window, "Add Images")
            d.modified_key(d.ALT_MASK, d.KEY_RIGHT)
            resize = d.page_named(window, "Resize")
            steps(resize, d.find_one(resize, "spin button", "Width"),
                  d.find_one(resize, "spin button", "Height"))
            d.control_key(d.KEY_RETURN)
            d.page_named(window, "Results", 60)
            sizes = [d.decode_png_size(os.path.join(out_dir, os.path.basename(p)))
                     for p in sorted(self.sources)]
            program.stop()
            return sizes

        def percent(resize, width, height):
            d.press(d.find_one(resize, "push button", "Percentage"))
            d.find_one(resize, "push button", "Percentage - currently active")
            width.queryValue().currentValue = 50.0
            d.wait_for("the height to take the same percentage",
                       lambda: height.queryValue().currentValue == 50.0, 10)

        self.assertEqual(sizes_after(percent), [(320, 200), (240, 160), (100, 75)])

        def locked_width(resize, width, height):
            width.queryValue().currentValue = 300.0
            # The height shows what it is for the image in the preview.
            d.wait_for("the height of the first image",
                       lambda: height.queryValue().currentValue == 188.0, 10)

        self.assertEqual(sizes_after(locked_width), [(300, 188), (300, 200), (200, 150)])

    @reports_failures
    def test_saved_preset_turns_only_what_its_batch_turned(self):
        # Rotate set on the Adjustments page, the page then switched off: the
        # batch turned nothing, yet its preset stored the turn, and its card
        # turned every image.
        self.write_config(overwrite_behavior="Overwrite")
        with open(self.config_file("session.json"), "w", encoding="utf-8") as f:
            json.dump({"resize_enabled": False, "adjustments_enabled": True,
                       "convert_enabled": True, "convert_format": "Png",
                       "compress_enabled": False, "metadata_enabled": False,
                       "rename_enabled": True}, f)
        out_dir = os.path.join(self.photos, "processed")
        upright = [d.decode_png_size(p) for p in sorted(self.sources)]

        def sizes():
            return [d.decode_png_size(os.path.join(out_dir, os.path.basename(p)))
                    for p in sorted(self.sources)]

        program = self.start()
        window = program.window("Zintavel")
        d.page_named(window, "Add Images")
        d.press(d.find_one(window, "push button", "Next"))
        adjustments = d.page_named(window, "Adjustments")
        rotate = d.wait_for("the Rotate drop-down", lambda: [
            n for n in d.descendants(adjustments)
            if n.getRoleName() == "combo box" and n.name.startswith("Rotate")])[0]
        d.press(rotate)
        d.press(d.wait_for("the 90 clockwise item", lambda: [
            n for n in d.descendants(rotate)
            if n.getRoleName() == "list item" and n.name == "90 clockwise"])[0])
        enable = d.find_one(adjustments, "check box", "Enable Adjustments")
        d.press(enable)
        d.wait_for("Adjustments off", lambda: not d.has_state(enable, d.pyatspi.STATE_CHECKED))
        d.control_key(d.KEY_RETURN)
        results = d.page_named(window, "Results", 60)
        self.assertEqual(sizes(), upright)

        d.press(d.find_one(results, "list item", "Save as Preset"))
        dialog = program.window("Save as Preset")
        d.find_one(dialog, "text", "Preset Name").queryEditableText().setTextContents("Kept")
        d.press(d.find_one(dialog, "push button", "Save New Preset"))
        d.wait_for("the dialog to close", lambda: program.window_gone("Save as Preset"))
        with open(self.config_file(os.path.join("presets", "Kept.json")), encoding="utf-8") as f:
            stored = json.load(f)
        self.assertEqual((stored["description"], stored.get("rotation"), stored.get("flip")),
                         ("Convert to PNG, Rename", None, None), stored)
        program.stop()

        # Its card, in a window started afresh, does what the batch did.
        for name in os.listdir(out_dir):
            os.remove(os.path.join(out_dir, name))
        window = self.start().window("Zintavel")
        d.page_named(window, "Add Images")
        d.press(workflow_dot(window))
        workflow = d.page_named(window, "Choose a Workflow")
        d.press(d.find_one(workflow, "table cell", "Kept: Convert to PNG, Rename"))
        d.page_named(window, "Add Images")
        d.control_key(d.KEY_RETURN)
        d.page_named(window, "Results", 60)
        self.assertEqual(sizes(), upright)

    @reports_failures
    def test_a_start_while_the_last_window_quits_opens_its_files(self):
        # A start just after the last window quit met the quitting instance
        # still holding its name on the bus but no longer answering: it said
        # "Failed to register: ... No such interface" and the files were
        # never opened. Here the test holds the name as the quitting
        # instance does, a while longer, then lets it go.
        self.write_config()
        first = self.start()
        d.page_named(first.window("Zintavel"), "Add Images")
        bus = d.Gio.bus_get_sync(d.Gio.BusType.SESSION, None)

        def bus_call(method, signature, *args):
            return bus.call_sync("org.freedesktop.DBus", "/org/freedesktop/DBus",
                                 "org.freedesktop.DBus", method, d.GLib.Variant(signature, args),
                                 None, d.Gio.DBusCallFlags.NONE, -1, None).unpack()

        app_id = "io.github.zintavel.Zintavel"
        # Queued behind the window, the test holds the name once it is gone.
        self.assertEqual(bus_call("RequestName", "(su)", app_id, 0), (2,))
        d.control_key(ord("q"))
        first.process.wait(timeout=30)
        self.assertEqual(bus_call("GetNameOwner", "(s)", app_id), (bus.get_unique_name(),))
        late = os.path.join(self.photos, "late.png")
        d.write_png(late, 40, 30, (10, 20, 30))
        release = threading.Timer(1.5, lambda: bus_call("ReleaseName", "(s)", app_id))
        release.start()
        self.addCleanup(release.cancel)
        self.program = second = d.Program(c.BINARY, self.home, [late])
        self.addCleanup(second.stop)
        images = d.page_named(second.window("Zintavel"), "Add Images")
        check = d.find_one(images, "check box", "Include late.png in processing")
        self.assertTrue(d.has_state(check, d.pyatspi.STATE_CHECKED))
