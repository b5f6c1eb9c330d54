#!/usr/bin/python3
"""Reads a running program's windows through the accessibility bus (AT-SPI), as a screen
reader does. The program must run with QT_LINUX_ACCESSIBILITY_ALWAYS_ON=1 on the same
session bus.

As a command: atspi.py status PID prints the text of the status line, the object that the
"Status" caption labels, of the program with that process id; exit status 1 when there is
none yet.
"""
import sys
import time

import pyatspi


def wait_for(condition, what, timeout=20):
    """Polls condition until it returns something true, and returns that."""
    deadline = time.monotonic() + timeout
    while True:
        try:
            result = condition()
        except Exception:  # an object that went away while it was read
            result = None
        if result:
            return result
        if time.monotonic() > deadline:
            raise AssertionError("timed out waiting for " + what)
        time.sleep(0.1)


def children(node):
    node.clearCache()
    return [c for c in (node.getChildAtIndex(i) for i in range(node.childCount)) if c is not None]


def descendants(node):
    for child in children(node):
        yield child
        yield from descendants(child)


def application(pid, timeout=20):
    def find():
        desktop = pyatspi.Registry.getDesktop(0)
        return next((a for a in children(desktop) if a.get_process_id() == pid), None)

    return wait_for(find, "the program's entry on the accessibility bus", timeout)


def window(app, title, timeout=20):
    def find():
        return next((w for w in children(app) if w.name == title and showing(w)), None)

    return wait_for(find, "a window named " + title, timeout)


def showing(node):
    return node.getState().contains(pyatspi.STATE_SHOWING)


def find(root, role=None, name=None):
    """The first descendant with this role and name (either may be left open)."""
    for node in descendants(root):
        if (role is None or node.getRole() == role) and (name is None or node.name == name):
            return node
    return None


def targets(node, relation):
    return [r.getTarget(i).name for r in node.getRelationSet()
            if r.getRelationType() == relation for i in range(r.getNTargets())]


def labelled_by(root, caption):
    """The object that the caption labels."""
    for node in descendants(root):
        if caption in targets(node, pyatspi.RELATION_LABELLED_BY):
            return node
    return None


def text(node):
    t = node.queryText()
    return t.getText(0, t.characterCount)


def checked(node):
    node.clearCache()
    return node.getState().contains(pyatspi.STATE_CHECKED)


def do_action(node, name):
    actions = node.queryAction()
    names = [actions.getName(i) for i in range(actions.nActions)]
    if name not in names:
        raise AssertionError("%s %r has no action %s, only %s" % (node.getRoleName(), node.name, name, names))
    actions.doAction(names.index(name))


def status_text(app):
    main = window(app, "Vemo Temp Probe Interface", timeout=2)
    status = labelled_by(main, "Status")
    if status is None:
        raise AssertionError("nothing is labelled by Status")
    status.clearCache()
    return status.name


if __name__ == "__main__":
    if len(sys.argv) != 3 or sys.argv[1] != "status":
        sys.exit("usage: atspi.py status PID")
    try:
        print(status_text(application(int(sys.argv[2]), timeout=2)))
    except AssertionError as error:
        sys.exit(str(error))
