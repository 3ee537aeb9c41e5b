"""End-to-end tests of the keyboard through the accessibility bus: the tour
walked by keys alone, where the focus lands after the tour and dialogs, and
each text field announced by name as Tab reaches it. Run by
atspi_end_to_end.py.
"""

import json
import os

import atspi_case as c
import atspi_driver as d
from atspi_case import reports_failures


class KeyboardEndToEnd(c.EndToEndCase):
    @reports_failures
    def test_tour_walked_and_closed_by_keys_alone(self):
        # Each stop is a dialog named by its title that takes the focus on its
        # forward button; Tab reaches Skip Tour. Stops 2 and 4 (the step
        # indicator, the main menu) were once out of the keyboard's reach.
        program = self.start()
        window = self.close_welcome(program)
        titles = ["Add Your Images", "Track Your Progress", "Navigation", "Main Menu"]
        for number, title in enumerate(titles, 1):
            tour = d.find_one(window, "dialog", f"Tour step {number} of 5: {title}", 30)
            self.assertEqual(d.unnamed_controls(tour), [])
            forward = d.find_one(tour, "push button", "Next")
            d.wait_for(f"the focus on Next at stop {number}",
                       lambda: d.has_state(forward, d.pyatspi.STATE_FOCUSED))
            d.key(d.KEY_TAB)
            skip = d.find_one(tour, "push button", "Skip Tour")
            d.wait_for(f"the focus on Skip Tour at stop {number}",
                       lambda: d.has_state(skip, d.pyatspi.STATE_FOCUSED))
            d.key(d.KEY_TAB)
            d.wait_for(f"the focus back on Next at stop {number}",
                       lambda: d.has_state(forward, d.pyatspi.STATE_FOCUSED))
            if number == 4:
                d.screenshot("atspi-tour-stop-4.png")
                break
            d.key(d.KEY_RETURN)
            d.wait_for(f"stop {number} to close", lambda: not d.find(
                window, "dialog", f"Tour step {number} of 5: {title}"))
        # Escape on stop 4 skips the tour, recorded as done, and only that:
        # the window stays on its page.
        d.key(d.KEY_ESCAPE)
        d.wait_for("the tour to close", lambda: not d.find(window, "push button", "Skip Tour"))
        self.assertTrue(self.settings()["tutorial_complete"])
        d.page_named(window, "Add Images")
        # The focus is on a control of the window again, not lost with the popover.
        d.wait_for("the focus in the window", lambda: d.focused(window))
    def focus_is_named(self, root, what):
        """The object focused under `root` once the focus has landed: it
        must carry a name a screen reader can say."""
        focused = d.wait_for(f"the focus after {what}", lambda: d.focused(root))
        self.assertIsNone(d.name_fault(focused.name),
                          f"after {what}: {focused.getRoleName()} {focused.name!r}")
        return focused

    @reports_failures
    def test_focus_lands_on_a_named_control_after_tour_and_dialogs(self):
        # Escape at the tour's second stop left the focus on the step
        # indicator's pane, and the shortcuts and help windows opened on (or
        # first tabbed to) a pane without a name.
        program = self.start()
        window = self.close_welcome(program)
        tour = d.find_one(window, "dialog", "Tour step 1 of 5: Add Your Images", 30)
        forward = d.find_one(tour, "push button", "Next")
        d.wait_for("the focus on Next", lambda: d.has_state(forward, d.pyatspi.STATE_FOCUSED))
        d.key(d.KEY_RETURN)
        tour = d.find_one(window, "dialog", "Tour step 2 of 5: Track Your Progress", 30)
        forward = d.find_one(tour, "push button", "Next")
        d.wait_for("the focus on Next", lambda: d.has_state(forward, d.pyatspi.STATE_FOCUSED))
        d.key(d.KEY_ESCAPE)
        d.wait_for("the tour to close", lambda: not d.find(window, "push button", "Skip Tour"))
        self.focus_is_named(window, "Escape at the tour's second stop")

        events = d.FocusEvents()
        self.addCleanup(events.close)
        for opened, title in [(lambda: d.key(d.KEY_F1), "Keyboard Shortcuts"),
                              (lambda: d.press(d.find_one(window, "push button",
                                                          "Help for this step")),
                               "Help: Images")]:
            opened()
            dialog = program.window(title)
            self.focus_is_named(dialog, f"opening {title!r}")
            role, said = events.after_key(d.KEY_TAB, f"Tab in {title!r}")
            self.assertIsNone(d.name_fault(said), f"first Tab stop of {title!r}: {role}")
            d.key(d.KEY_ESCAPE)
            d.wait_for(f"{title!r} to close", lambda: program.window_gone(title))

    def tab_to_field(self, window, events, name, wanted_role="text", limit=40):
        """Types Tab until the text field (or `wanted_role`) `name` is announced.
        Every stop on the way must be announced with a name, as the object
        the bus reports focused. Returns the field."""
        for stop in range(limit):
            role, said = events.after_key(d.KEY_TAB, f"Tab stop {stop} on the way to {name!r}")
            self.assertIsNone(d.name_fault(said), f"Tab stop {stop}: {role} {said!r}")
            focused = d.wait_for(f"the announced {role} {said!r} to be focused",
                                 lambda: d.focused(window), 5)
            self.assertEqual((focused.getRoleName(), focused.name), (role, said))
            if (role, said) == (wanted_role, name):
                return focused
        self.fail(f"no Tab stop announced the {wanted_role} {name!r}")

    @staticmethod
    def typed_into(field, text):
        """Types `text` key by key; waits until `field` shows it at its end."""
        for ch in text:
            d.key(ord(ch))
        d.wait_for(f"{text!r} in {field.name!r}",
                   lambda: d.text_of(field).endswith(text), 10)

    @reports_failures
    def test_every_text_field_says_its_name_when_focused(self):
        # The text fields took the focus and the keys without a word on the
        # bus, nothing focused there: a user typed the prefix into Suffix.
        self.write_config()
        steps = {"resize": False, "adjustments": False, "convert": False, "compress": False,
                 "metadata": False, "watermark": True, "rename": True}
        with open(self.config_file("session.json"), "w", encoding="utf-8") as f:
            json.dump({f"{step}_enabled": on for step, on in steps.items()}, f)
        program = self.start()
        events = d.FocusEvents()
        self.addCleanup(events.close)
        window = program.window("Zintavel")
        d.page_named(window, "Add Images")

        d.press(d.find_one(window, "push button", "Next"))
        d.page_named(window, "Watermark")
        self.typed_into(self.tab_to_field(window, events, "Watermark Text"), "w")

        d.press(d.find_one(window, "push button", "Next"))
        rename = d.page_named(window, "Rename")
        prefix = self.tab_to_field(window, events, "Prefix")
        self.typed_into(prefix, "p")
        suffix = self.tab_to_field(window, events, "Suffix")
        self.typed_into(suffix, "s")
        self.assertEqual(d.text_of(prefix), "p")
        self.assertEqual(d.text_of(suffix), "s")
        # Enter opens the template's expander, whose field is next.
        self.tab_to_field(window, events, "Template Engine and Find/Replace", "list item")
        d.key(d.KEY_RETURN)
        d.find_one(rename, "text", "Template")
        self.typed_into(self.tab_to_field(window, events, "Template"), "t")

        # The preset dialog opens on its name field, announced; Enter saves.
        d.control_key(d.KEY_RETURN)
        results = d.page_named(window, "Results", 60)
        events.heard = []
        d.press(d.find_one(results, "list item", "Save as Preset"))
        dialog = program.window("Save as Preset")
        d.wait_for("the name field announced", lambda: ("text", "Preset Name") in events.heard)
        name = d.find_one(dialog, "text", "Preset Name")
        self.assertTrue(d.has_state(name, d.pyatspi.STATE_FOCUSED))
        self.typed_into(name, "Trip")
        d.key(d.KEY_RETURN)
        d.wait_for("the preset saved",
                   lambda: os.path.exists(self.config_file(os.path.join("presets", "Trip.json"))))
