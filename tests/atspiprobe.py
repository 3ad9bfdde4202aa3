#!/usr/bin/python3
# Over AT-SPI, as a screen reader sees the running viewer: the frame, the named grids and
# pictures, the sort group, focus events on the bus for a grid taking the focus, and none for a
# grid while text goes into the search box.
import sys
import time

import gi

gi.require_version("Atspi", "2.0")
from gi.repository import Atspi, GLib  # noqa: E402

failures = []


def check(ok, what):
    print(("ok   " if ok else "FAIL ") + what)
    if not ok:
        failures.append(what)


def pump(seconds):
    end = time.time() + seconds
    context = GLib.MainContext.default()
    while time.time() < end:
        while context.pending():
            context.iteration(False)
        time.sleep(0.02)


def describe(o):
    try:
        return f"{o.get_role_name()} {o.get_name()!r}"
    except GLib.Error as e:
        return f"(gone: {e.message})"


def walk(o, found):
    found.append(o)
    if o.get_role() == Atspi.Role.TABLE:
        return
    for i in range(o.get_child_count()):
        child = o.get_child_at_index(i)
        if child:
            walk(child, found)


def find_app(name):
    desktop = Atspi.get_desktop(0)
    for i in range(desktop.get_child_count()):
        a = desktop.get_child_at_index(i)
        if a and a.get_name() == name:
            return a
    return None


app = None
for _ in range(100):
    app = find_app("vrellindb")
    if app and app.get_child_count() > 0:
        break
    pump(0.2)
if not app:
    print("FAIL the viewer is not on the accessibility bus")
    sys.exit(1)

objects = []
walk(app, objects)
by_role = {}
for o in objects:
    by_role.setdefault(o.get_role(), []).append(o)
names = lambda role: sorted(o.get_name() for o in by_role.get(role, []))

check(names(Atspi.Role.FRAME) == ["VrellinDB Viewer"], "the window is a frame named VrellinDB Viewer")
check(names(Atspi.Role.TABLE) == ["Screens", "Tilesets"], "the grids are tables named Tilesets and Screens")
check(names(Atspi.Role.IMAGE) == ["Screen picture", "Tileset picture"],
      "the pictures are images named Tileset picture and Screen picture")
tileset_picture = next(o for o in by_role.get(Atspi.Role.IMAGE, []) if o.get_name() == "Tileset picture") \
    if names(Atspi.Role.IMAGE) else None
check(tileset_picture is not None and tileset_picture.get_description() != "",
      "the tileset picture describes its file")
radios = by_role.get(Atspi.Role.RADIO_BUTTON, [])
check(len(radios) == 2 and all(r.get_parent().get_name() == "Sort:" for r in radios),
      "both sort buttons sit in the group Sort:")
tables = {o.get_name(): o for o in by_role.get(Atspi.Role.TABLE, [])}
tilesets = tables.get("Tilesets")
headers = []
if tilesets:
    headers = [tilesets.get_child_at_index(i).get_name() for i in range(1, 5)]
check(headers == ["authorname", "tilesetname", "checksum", "masksum"], "the tileset grid's column titles")

events = []


def parent_of(o):
    try:
        return describe(o.get_parent()) if o else ""
    except GLib.Error as e:
        return f"(gone: {e.message})"


def on_event(event):
    events.append((event.type, event.detail1, describe(event.source), parent_of(event.source)))


listener = Atspi.EventListener.new(on_event)
for kind in ("object:state-changed:focused", "focus:"):
    listener.register(kind)

search = next((o for o in by_role.get(Atspi.Role.TEXT, []) if o.get_name() == "Search:"), None)
check(search is not None and Atspi.Component.grab_focus(search), "the search box takes the focus")
pump(1.0)
check(any(e[0] == "object:state-changed:focused" and e[1] == 1 and e[2] == "text 'Search:'" for e in events),
      "a focus move reaches the bus")

events.clear()
check(search is not None and Atspi.EditableText.insert_text(search, 0, "o", 1), "text goes into the search box")
pump(1.0)
check(not any("cell" in e[2] or "table" in e[2] or "gone" in e[2] for e in events),
      "typing in the search box sends no focus event about the grids: %s" % events)

events.clear()
by_name = next((r for r in radios if r.get_name() == "By Tileset Name"), None)
actions = [Atspi.Action.get_action_name(by_name, i).lower() for i in range(Atspi.Action.get_n_actions(by_name))] \
    if by_name else []
check("toggle" in actions and Atspi.Action.do_action(by_name, actions.index("toggle")),
      "the sort changes through the button's action")
pump(1.0)
gained = [e for e in events if e[1] == 1 or e[0] == "focus:"]
check(bool(gained) and all(e[2].startswith("radio button") for e in gained)
      and not any("gone" in e[2] for e in events),
      "changing the sort sends focus events about the sort buttons only: %s" % events)

before = Atspi.Table.get_n_rows(tilesets) if tilesets else -1
check(search is not None and Atspi.EditableText.insert_text(search, 0, "no such tileset", 15), "a search that finds nothing")
pump(1.0)
check(tilesets is not None and Atspi.Table.get_n_rows(tilesets) == 0 and before > 0, "the tileset grid is empty")
headers = [Atspi.Table.get_column_header(tilesets, c) if tilesets else None for c in range(4)]
titles = [h.get_name() if h else None for h in headers]
check(titles == ["authorname", "tilesetname", "checksum", "masksum"],
      "the empty tileset grid keeps its column titles: %s" % titles)
check(search is not None and Atspi.EditableText.delete_text(search, 0, 15), "the search text shortened again")
pump(1.0)

events.clear()
check(tilesets is not None and Atspi.Component.grab_focus(tilesets), "the tileset grid takes the focus")
pump(1.0)
gained = [e for e in events if e[0] == "object:state-changed:focused" and e[1] == 1]
check(bool(gained) and gained[-1][2].startswith("table cell") and gained[-1][3] == "table 'Tilesets'",
      "entering the tileset grid names its current cell: %s" % gained)
check(not any("gone" in e[2] for e in events), "no event names an object that is gone")

events.clear()
screens = tables.get("Screens")
check(screens is not None and Atspi.Component.grab_focus(screens), "the screens grid takes the focus")
pump(1.0)
gained = [e for e in events if e[0] == "object:state-changed:focused" and e[1] == 1]
check(bool(gained) and gained[-1][3] == "table 'Screens'", "entering the screens grid names its current cell")
check(not any("gone" in e[2] for e in events), "no event names an object that is gone")

sys.exit(1 if failures else 0)
