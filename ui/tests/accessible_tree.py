"""The player's window as a screen reader sees it, read through AT-SPI with pyatspi.

    accessible_tree.py tree PID
        One line per accessible object of the program PID, depth first:
        depth, role, name, description, text (Text interface, else "-"), actions (comma-joined,
        else "-"), separated by tabs.
    accessible_tree.py press PID NAME [UNTIL_REGEX TIMEOUT_S]
        Does the first action of the object named NAME. With UNTIL_REGEX, then prints every
        change of name or text seen on the program's objects ("event", type, the text the event
        carries, the object's name, its text) until UNTIL_REGEX has matched both the new name of
        one of them and the text an insertion carries (exit 0), or TIMEOUT_S passes (exit 1).
        The two events come in either order.

Waits at most 20 s for the program to appear on the accessibility bus. Exit status 2 for a
program that never appears or an object that does not exist, 3 when pyatspi cannot be used.
"""

import re
import sys
import time

try:
    import pyatspi
    from gi.repository import GLib
except ImportError as error:
    print("pyatspi cannot be used: %s" % error)
    sys.exit(3)

APPEAR_TIMEOUT_S = 20
POLL_INTERVAL_S = 0.1


def clean(text):
    return (text or "").replace("\t", " ").replace("\n", " ")


def application_of(pid):
    deadline = time.monotonic() + APPEAR_TIMEOUT_S
    while time.monotonic() < deadline:
        desktop = pyatspi.Registry.getDesktop(0)
        for application in desktop:
            try:
                if application is not None and application.get_process_id() == pid \
                        and application.childCount > 0:
                    return application
            except Exception:
                continue
        time.sleep(POLL_INTERVAL_S)
    print("program %d is not on the accessibility bus" % pid)
    sys.exit(2)


def text_of(accessible):
    try:
        text = accessible.queryText()
    except NotImplementedError:
        return None
    return text.getText(0, -1)


def actions_of(accessible):
    try:
        action = accessible.queryAction()
    except NotImplementedError:
        return []
    return [action.getName(i) for i in range(action.nActions)]


def walk(accessible, depth=0):
    yield depth, accessible
    for child in accessible:
        if child is not None:
            yield from walk(child, depth + 1)


def print_tree(application):
    for depth, accessible in walk(application):
        text = text_of(accessible)
        print("\t".join([str(depth), accessible.getRoleName(), clean(accessible.name),
                         clean(accessible.description), "-" if text is None else clean(text),
                         ",".join(actions_of(accessible)) or "-"]))


def find(application, name):
    for _, accessible in walk(application):
        if accessible.name == name:
            return accessible
    print("no object named %r" % name)
    sys.exit(2)


def press(application, name, until, timeout_s):
    target = find(application, name)
    pid = application.get_process_id()
    seen = {"name": until is None, "text": until is None}
    if until is not None:
        pattern = re.compile(until)

        def on_change(event):
            source = event.source
            try:
                if source.getApplication().get_process_id() != pid:
                    return
                source_text = text_of(source)
                print("\t".join(["event", event.type, clean(str(event.any_data or "")),
                                 clean(source.name),
                                 "-" if source_text is None else clean(source_text)]))
                sys.stdout.flush()
                if pattern.search(source.name or ""):
                    seen["name"] = True
                if (event.type.startswith("object:text-changed:insert")
                        and pattern.search(str(event.any_data or ""))):
                    seen["text"] = True
                if seen["name"] and seen["text"]:
                    pyatspi.Registry.stop()
            except Exception:
                return

        pyatspi.Registry.registerEventListener(
            on_change, "object:text-changed", "object:property-change:accessible-name")
    target.queryAction().doAction(0)
    print("pressed\t%s" % name)
    sys.stdout.flush()
    if until is not None:
        GLib.timeout_add(int(timeout_s * 1000), lambda: pyatspi.Registry.stop())
        pyatspi.Registry.start()
    return 0 if seen["name"] and seen["text"] else 1


def main(arguments):
    if len(arguments) < 2 or arguments[0] not in ("tree", "press"):
        print(__doc__)
        return 2
    application = application_of(int(arguments[1]))
    if arguments[0] == "tree":
        print_tree(application)
        return 0
    if len(arguments) not in (3, 5):
        print(__doc__)
        return 2
    until = arguments[3] if len(arguments) == 5 else None
    timeout_s = float(arguments[4]) if len(arguments) == 5 else 0
    return press(application, arguments[2], until, timeout_s)


if __name__ == "__main__":
    sys.exit(main(sys.argv[1:]))
