#!/usr/bin/python3
"""Starts the program, walks its accessible tree over AT-SPI as a screen
reader would see it, and fails on any control a screen reader could not
announce by name.

Usage: walk-tree.py PROGRAM WORKDIR
Runs inside a D-Bus session (dbus-run-session) on an X display. The program
is started in WORKDIR; its main window and the windows that a few commands
open (Manual, About, Save, Load, an alert) are walked.
"""

import subprocess
import sys
import time

import gi

gi.require_version("Atspi", "2.0")
from gi.repository import Atspi  # noqa: E402

# Roles a user operates; each needs a name of its own.
CONTROLS = {
    Atspi.Role.PUSH_BUTTON: "button",
    Atspi.Role.TOGGLE_BUTTON: "toggle button",
    Atspi.Role.CHECK_BOX: "check box",
    Atspi.Role.RADIO_BUTTON: "radio button",
    Atspi.Role.COMBO_BOX: "combo box",
    Atspi.Role.TEXT: "text field",
    Atspi.Role.ENTRY: "text field",
    Atspi.Role.PASSWORD_TEXT: "text field",
    Atspi.Role.MENU_ITEM: "menu item",
    Atspi.Role.CHECK_MENU_ITEM: "check menu item",
    Atspi.Role.MENU: "menu",
    Atspi.Role.PAGE_TAB: "tab",
}


def wait_for(test, seconds=30.0):
    end = time.time() + seconds
    while time.time() < end:
        found = test()
        if found:
            return found
        time.sleep(0.1)
    return None


def application(pid):
    desktop = Atspi.get_desktop(0)
    for i in range(desktop.get_child_count()):
        app = desktop.get_child_at_index(i)
        try:
            if app is not None and app.get_process_id() == pid:
                return app
        except gi.repository.GLib.Error:
            continue
    return None


def walk(node, path, problems, counts):
    role = node.get_role()
    name = node.get_name() or ""
    here = f"{path}/{node.get_role_name()}"
    if role in CONTROLS:
        counts[CONTROLS[role]] = counts.get(CONTROLS[role], 0) + 1
        if not name.strip():
            problems.append(f"unnamed {CONTROLS[role]}: {here}")
    if role == Atspi.Role.SEPARATOR:
        counts["separator"] = counts.get("separator", 0) + 1
    for i in range(node.get_child_count()):
        child = node.get_child_at_index(i)
        if child is not None:
            walk(child, f"{here}[{name}]" if name else here, problems, counts)


def windows(app):
    out = {}
    for i in range(app.get_child_count()):
        window = app.get_child_at_index(i)
        if window is not None:
            out.setdefault(window.get_name(), []).append(window)
    return out


def keys(*combos):
    """Types key combinations into the main window, as a user would."""
    for combo in combos:
        subprocess.run(["xdotool", "search", "--name", "^#!/perl -qorver$", "windowfocus", "--sync"], check=True)
        subprocess.run(["xdotool", "key", "--clearmodifiers", combo], check=True)
        time.sleep(0.3)


def find(node, test):
    if test(node):
        return node
    for i in range(node.get_child_count()):
        child = node.get_child_at_index(i)
        if child is not None:
            found = find(child, test)
            if found is not None:
                return found
    return None


def main():
    program, workdir = sys.argv[1], sys.argv[2]
    proc = subprocess.Popen([program], cwd=workdir)
    problems = []
    counts = {}
    shown = {}
    try:
        app = wait_for(lambda: application(proc.pid))
        if app is None:
            raise SystemExit("the program never appeared on the accessibility bus")
        title = "#!/perl -qorver"
        if not wait_for(lambda: title in windows(app)):
            raise SystemExit(f"no window titled {title}: {list(windows(app))}")
        # The Manual, the About window, Compiled!, the Load dialog, the Save
        # dialog and the alert that refuses its empty name (the dialog has
        # the keyboard).
        keys("alt+m", "alt+v", "alt+c", "alt+l", "alt+s")
        wait_for(lambda: "Save Project As.." in windows(app))
        subprocess.run(["xdotool", "key", "Return"], check=True)
        wait_for(lambda: "Alert.." in windows(app))
        shown = windows(app)
        expected = (
            ("Hi I'm..", Atspi.Role.DIALOG),
            ("Save Project As..", Atspi.Role.DIALOG),
            ("Load Project..", Atspi.Role.DIALOG),
            ("Compiled!", Atspi.Role.ALERT),
            ("Alert..", Atspi.Role.ALERT),
        )
        for name, role in expected:
            found = shown.get(name)
            if not found:
                problems.append(f"no window named {name}: {sorted(shown)}")
            elif found[0].get_role() != role:
                problems.append(f"{name} is a {found[0].get_role_name()}, not a {role.value_nick}")
        for name, found in sorted(shown.items()):
            for window in found:
                walk(window, name, problems, counts)
    finally:
        proc.terminate()
        proc.wait(timeout=10)
    print("windows walked:", ", ".join(sorted(shown)))
    print("controls seen:", ", ".join(f"{n} {k}" for k, n in sorted(counts.items())))
    for line in problems:
        print(line)
    if counts.get("text field", 0) < 47 or counts.get("check box", 0) < 38:
        problems.append("fewer fields or check boxes than the window has: the walk missed part of it")
    if counts.get("separator", 0) < 7:
        problems.append("the menus' separators are not separators")
    return 1 if problems else 0


if __name__ == "__main__":
    sys.exit(main())
