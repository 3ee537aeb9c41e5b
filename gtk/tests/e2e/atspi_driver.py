"""Drives a running zintavel-gtk the way a screen reader user does: through
the accessibility bus, finding widgets only by role and accessible name.

Everything here polls with a deadline; nothing sleeps for a fixed time to
let the window catch up.
"""

import os
import re
import shutil
import signal
import struct
import subprocess
import tempfile
import time
import warnings
import zlib

# pyatspi calls libatspi functions deprecated in favour of ones it does not use yet.
warnings.filterwarnings("ignore", category=DeprecationWarning, module="pyatspi")

import gi  # noqa: E402

gi.require_version("Atspi", "2.0")
import pyatspi  # noqa: E402
from gi.repository import Atspi, Gio, GLib  # noqa: E402

# Keysyms and the X modifier masks for Control and Alt.
KEY_RETURN = 0xFF0D
KEY_ESCAPE = 0xFF1B
KEY_TAB = 0xFF09
KEY_F1 = 0xFFBE
KEY_RIGHT = 0xFF53
KEY_Z = ord("z")
CONTROL_MASK = 1 << 2
ALT_MASK = 1 << 3

# Roles a user can act on or type into: each must carry a name of its own.
INTERACTIVE_ROLES = {
    "push button", "toggle button", "check box", "radio button", "spin button", "combo box",
    "text", "entry", "password text", "slider", "menu", "menu item", "table cell", "page tab", "list item",
}


class AccessibilityUnavailable(Exception):
    """The accessibility bus cannot be started in this session."""


def check_accessibility_bus(timeout_s=10.0):
    """Asks the session bus for the accessibility bus, which starts it on demand."""
    try:
        bus = Gio.bus_get_sync(Gio.BusType.SESSION, None)
        reply = bus.call_sync("org.a11y.Bus", "/org/a11y/bus", "org.a11y.Bus", "GetAddress", None,
                              GLib.VariantType.new("(s)"), Gio.DBusCallFlags.NONE,
                              int(timeout_s * 1000), None)
    except GLib.Error as e:
        raise AccessibilityUnavailable(f"no accessibility bus: {e.message}") from e
    if not reply.unpack()[0]:
        raise AccessibilityUnavailable("the accessibility bus has no address")
    try:
        pyatspi.Registry.getDesktop(0).childCount
    except GLib.Error as e:
        raise AccessibilityUnavailable(f"no accessibility registry: {e.message}") from e


def wait_for(what, probe, timeout_s=20.0, interval_s=0.05):
    """Polls `probe` until it returns something truthy; fails naming `what`."""
    deadline = time.monotonic() + timeout_s
    last_error = None
    while time.monotonic() < deadline:
        # Events from the bus reach their listeners (FocusEvents) here.
        while GLib.MainContext.default().iteration(False):
            pass
        try:
            value = probe()
            if value:
                return value
        except GLib.Error as e:  # objects vanish while a page changes
            last_error = e
        time.sleep(interval_s)
    detail = f" (last error: {last_error.message})" if last_error else ""
    raise AssertionError(f"timed out after {timeout_s:.0f}s waiting for {what}{detail}")


def descendants(root):
    """The subtree under `root`, depth first; objects that vanish mid-walk are skipped."""
    stack = [root]
    while stack:
        node = stack.pop()
        yield node
        try:
            children = [node.getChildAtIndex(i) for i in range(node.childCount)]
        except GLib.Error:
            continue
        stack.extend(c for c in reversed(children) if c is not None)


def find(root, role, name):
    """Every object under `root` with this role and exact accessible name."""
    out = []
    for node in descendants(root):
        try:
            # The name first: one round trip fewer for most nodes.
            if node.name == name and node.getRoleName() == role:
                out.append(node)
        except GLib.Error:
            continue
    return out


def find_one(root, role, name, timeout_s=20.0):
    """Waits for exactly one object with this role and name under `root`."""
    def probe():
        found = find(root, role, name)
        if len(found) > 1:
            raise AssertionError(f"{len(found)} {role}s named {name!r}; names must tell them apart")
        return found[0] if found else None
    return wait_for(f"{role} {name!r}", probe, timeout_s)


def has_state(node, state):
    return node.getState().contains(state)


def text_of(node):
    """The whole text of a text field (GTK 4.8 answers -1 for the end with nothing)."""
    text = node.queryText()
    return text.getText(0, text.characterCount)


def action_names(node):
    """The names of the actions the object offers on the bus."""
    action = node.queryAction()
    return [action.getName(i) for i in range(action.nActions)]


def press(node):
    """Runs the object's click or toggle action, as a screen reader does. GTK
    names the actions of a widget's own action groups "group.name", so a
    row's "item.activate" counts as "activate"."""
    action = node.queryAction()
    names = [action.getName(i) for i in range(action.nActions)]
    for wanted in ("click", "toggle", "activate", "press"):
        for i, name in enumerate(names):
            if name == wanted or name.endswith("." + wanted):
                if not action.doAction(i):
                    raise AssertionError(f"{node.name!r} refused {name}")
                return
    raise AssertionError(f"{node.getRoleName()} {node.name!r} has no press action: {names}")


def modified_key(mask, keysym):
    """Types a key with the modifiers of `mask` held, through the registry's key synthesis."""
    registry = pyatspi.Registry
    registry.generateKeyboardEvent(mask, None, pyatspi.KEY_LOCKMODIFIERS)
    try:
        registry.generateKeyboardEvent(keysym, None, pyatspi.KEY_SYM)
    finally:
        registry.generateKeyboardEvent(mask, None, pyatspi.KEY_UNLOCKMODIFIERS)


def key(keysym):
    """Types one key, as a keyboard-only user does."""
    pyatspi.Registry.generateKeyboardEvent(keysym, None, pyatspi.KEY_SYM)


def focused(root):
    """The object under `root` that holds the keyboard focus, or None."""
    for node in descendants(root):
        try:
            if has_state(node, pyatspi.STATE_FOCUSED):
                return node
        except GLib.Error:
            continue
    return None


class FocusEvents:
    """Records what a screen reader hears when the focus moves: the role and
    name of each object that sends "focused" on the bus. Events arrive while
    wait_for polls."""

    def __init__(self):
        self.heard = []
        self._listener = Atspi.EventListener.new(self._on_event)
        self._listener.register("object:state-changed:focused")

    def _on_event(self, event):
        if not event.detail1:
            return
        try:
            self.heard.append((event.source.getRoleName(), event.source.name))
        except GLib.Error:  # the object went before its event was read
            self.heard.append(("gone", ""))

    def close(self):
        self._listener.deregister("object:state-changed:focused")

    def after_key(self, keysym, what, timeout_s=5.0):
        """Types `keysym` and returns the (role, name) the bus announces as
        focused next; fails when the focus moves without a word."""
        self.heard = []
        key(keysym)
        wait_for(f"a focus event after {what}", lambda: self.heard, timeout_s)
        # A move may pass through a container first: the last word counts.
        settle = time.monotonic() + 0.3
        wait_for("the focus to settle", lambda: time.monotonic() > settle)
        return self.heard[-1]


def control_key(keysym):
    """Types Control+key."""
    modified_key(CONTROL_MASK, keysym)


def name_fault(name):
    """Why a control's accessible name would fail a screen reader user, or None."""
    if not name.strip():
        return "no name"
    if re.fullmatch(r"(Gtk|Adw)[A-Z]\w*", name):
        return "only its widget type for a name"
    words = name.split()
    half = len(words) // 2
    if len(words) >= 2 and len(words) % 2 == 0 and words[:half] == words[half:]:
        return "its name read twice"
    return None


def unnamed_controls(root):
    """(role, name, fault) for each interactive object under `root` with a bad name."""
    out = []
    for node in descendants(root):
        try:
            role = node.getRoleName()
            if role not in INTERACTIVE_ROLES:
                continue
            fault = name_fault(node.name)
            if fault:
                parent = node.parent
                where = f"{parent.getRoleName()} {parent.name!r}" if parent else "?"
                out.append(f"{role} {node.name!r} in {where}: {fault}")
        except GLib.Error:
            continue
    return out


# Roles a user acts on through an action, where GTK 4.8 offers none by
# itself: each must offer one on the bus.
ACTING_ROLES = {"check box", "radio button", "combo box"}


def actionless_controls(root):
    """A fault for each control under `root` that a screen reader could not act
    on: no action on the bus, though the keyboard and the mouse work."""
    out = []
    for node in descendants(root):
        try:
            role = node.getRoleName()
            if role in ACTING_ROLES and not action_names(node):
                out.append(f"{role} {node.name!r}: no action")
        except (GLib.Error, NotImplementedError):
            continue
    return out


def drop_down_faults(combo, timeout_s=10.0):
    """Opens a drop-down row by its action and returns the faults of its
    items (no name, no action); then chooses the item already chosen, which
    closes the list and changes nothing."""
    press(combo)
    items = wait_for(f"the items of {combo.name!r}",
                     lambda: [n for n in descendants(combo) if n.getRoleName() == "list item"]
                     or None, timeout_s)
    faults = [f"item {n.name!r} of {combo.name!r}: {fault}" for n in items
              for fault in (name_fault(n.name), None if action_names(n) else "no action") if fault]
    chosen = [n for n in items if has_state(n, pyatspi.STATE_SELECTED)] or items[:1]
    press(chosen[0])  # the list closes before the action returns
    return faults


def folded_away(node):
    """Whether `node` sits in a collapsed expander row, where nothing opens."""
    parent = node.parent
    while parent is not None:
        if has_state(parent, pyatspi.STATE_EXPANDABLE) and not has_state(
                parent, pyatspi.STATE_EXPANDED):
            return True
        parent = parent.parent
    return False


class Program:
    """One zintavel-gtk process with its own home and configuration folders."""

    def __init__(self, binary, home, args):
        self.home = home
        env = dict(os.environ)
        env.pop("NO_AT_BRIDGE", None)
        env.update({
            "HOME": home,
            "XDG_CONFIG_HOME": os.path.join(home, "config"),
            "XDG_DATA_HOME": os.path.join(home, "data"),
            "XDG_CACHE_HOME": os.path.join(home, "cache"),
            "XDG_RUNTIME_DIR": os.path.join(home, "runtime"),
            "GSETTINGS_BACKEND": "memory",
            "GDK_BACKEND": "x11",
            "GTK_A11Y": "atspi",
        })
        for d in ("config", "data", "cache"):
            os.makedirs(os.path.join(home, d), exist_ok=True)
        os.makedirs(env["XDG_RUNTIME_DIR"], mode=0o700, exist_ok=True)
        self.binary, self.env = binary, env
        self.log_path = os.path.join(home, "program.log")
        self._log = open(self.log_path, "wb")
        self.process = subprocess.Popen([binary, *args], env=env, stdout=self._log,
                                        stderr=subprocess.STDOUT, start_new_session=True)
        self.app = wait_for("zintavel-gtk on the accessibility bus", self._find_app, 60)

    def _find_app(self):
        if self.process.poll() is not None:
            raise AssertionError(f"zintavel-gtk ended with {self.process.returncode}:\n"
                                 + self.log())
        for app in pyatspi.Registry.getDesktop(0):
            if app is not None and app.get_process_id() == self.process.pid:
                return app
        return None

    def start_again(self, args, timeout_s=30.0):
        """Starts the program a second time with `args` (str or bytes), as
        a file manager or a shell would; it hands them to this instance and
        ends."""
        second = subprocess.run([self.binary, *args], env=self.env, stdout=self._log,
                                stderr=subprocess.STDOUT, timeout=timeout_s, check=False)
        if second.returncode != 0:
            raise AssertionError(f"the second start ended with {second.returncode}")

    def window(self, title, timeout_s=20.0):
        def probe():
            for i in range(self.app.childCount):
                w = self.app.getChildAtIndex(i)
                if w is not None and w.name == title:
                    return w
            return None
        return wait_for(f"window {title!r}", probe, timeout_s)

    def window_names(self):
        names = []
        for i in range(self.app.childCount):
            w = self.app.getChildAtIndex(i)
            if w is not None:
                names.append(w.name)
        return names

    def window_gone(self, title):
        return all(self.app.getChildAtIndex(i) is None or self.app.getChildAtIndex(i).name != title
                   for i in range(self.app.childCount))

    def log(self):
        """The tail of what the program printed."""
        if self._log.closed:
            return self.output
        self._log.flush()
        with open(self.log_path, "rb") as f:
            return f.read().decode("utf-8", "replace")[-4000:]

    def stop(self):
        if self.process.poll() is None:
            os.killpg(self.process.pid, signal.SIGTERM)
            try:
                self.process.wait(timeout=10)
            except subprocess.TimeoutExpired:
                os.killpg(self.process.pid, signal.SIGKILL)
                self.process.wait()
        self.output = self.log()
        self._log.close()


def page_named(window, title, timeout_s=20.0):
    """Waits for the page titled `title` to be on top of its navigation view
    and returns it: a named group on a stack page, which the view leaves
    visible to assistive technologies only while it is on top."""
    def probe():
        for node in find(window, "panel", title):
            parent = node.parent
            if parent is not None and parent.name == "GtkStackPage":
                return node
        return None
    return wait_for(f"the {title!r} page", probe, timeout_s)


def screenshot(name):
    """Leaves a PNG of the screen in ZINTAVEL_SCREENSHOT_DIR when that is set."""
    folder = os.environ.get("ZINTAVEL_SCREENSHOT_DIR")
    if not folder or not shutil.which("import"):
        return
    os.makedirs(folder, exist_ok=True)
    subprocess.run(["import", "-window", "root", os.path.join(folder, name)], check=False)


# Small PNG files, written and read here so the suite needs no imaging library.

def _chunk(kind, data):
    body = kind + data
    return struct.pack(">I", len(data)) + body + struct.pack(">I", zlib.crc32(body))


def write_png(path, width, height, colour):
    """An 8-bit RGB PNG: a vertical gradient from `colour` so no two rows match."""
    rows = bytearray()
    for y in range(height):
        rows.append(0)
        shade = y * 255 // max(1, height - 1)
        pixel = bytes(((c + shade) // 2) & 0xFF for c in colour)
        rows += pixel * width
    data = (b"\x89PNG\r\n\x1a\n"
            + _chunk(b"IHDR", struct.pack(">IIBBBBB", width, height, 8, 2, 0, 0, 0))
            + _chunk(b"IDAT", zlib.compress(bytes(rows)))
            + _chunk(b"IEND", b""))
    os.makedirs(os.path.dirname(path), exist_ok=True)
    with open(path, "wb") as f:
        f.write(data)
    return data


_CHANNELS = {0: 1, 2: 3, 3: 1, 4: 2, 6: 4}


def decode_png_size(path):
    """(width, height) of a PNG after checking every chunk's CRC and that the
    pixel data inflates to exactly the rows the header promises."""
    with open(path, "rb") as f:
        data = f.read()
    if not data.startswith(b"\x89PNG\r\n\x1a\n"):
        raise ValueError(f"{path}: not a PNG")
    pos, header, idat = 8, None, bytearray()
    while pos < len(data):
        length, kind = struct.unpack(">I4s", data[pos:pos + 8])
        body = data[pos + 8:pos + 8 + length]
        (crc,) = struct.unpack(">I", data[pos + 8 + length:pos + 12 + length])
        if zlib.crc32(kind + body) != crc:
            raise ValueError(f"{path}: bad CRC in {kind!r}")
        if kind == b"IHDR":
            header = struct.unpack(">IIBBBBB", body)
        elif kind == b"IDAT":
            idat += body
        elif kind == b"IEND":
            break
        pos += 12 + length
    if header is None:
        raise ValueError(f"{path}: no header")
    width, height, depth, colour_type, _, _, interlace = header
    if interlace:
        raise ValueError(f"{path}: interlaced output")
    row_bytes = (width * _CHANNELS[colour_type] * depth + 7) // 8
    if len(zlib.decompress(bytes(idat))) != height * (1 + row_bytes):
        raise ValueError(f"{path}: pixel data does not match {width}x{height}")
    return width, height


def temp_home():
    return tempfile.mkdtemp(prefix="zintavel-atspi-")
