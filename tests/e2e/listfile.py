"""Lines of shortcut.list, byte for byte as the program writes them, for the scripts that
write list files or compare them with what the program saved.

    listfile(line("Notes", "/usr/bin/gedit", "N", mods=("Ctrl",)), EMPTY_LINE) -> bytes
"""

BOM = b"\xef\xbb\xbf"
CENTER = '<P align="center"></P>'  # the grid's markup after the texts of columns 1, 2 and 5
MODIFIERS = ("Shift", "Alt", "Ctrl", "Win")
EMPTY_LINE = ",".join(['""'] * 11)  # the row of a table without shortcuts


def field(text):
    """One cell as a field of a line: quotes doubled, and the whole enclosed in quotes when it
    holds a quote or a comma; a line break within a cell with a comma becomes 0x0B."""
    t = text.replace('"', '""')
    enclosed = '"' in t and "," not in t
    if enclosed:
        t = '"' + t + '"'
    if t == "":
        t = '""'
    cr = t.find("\r")
    if "," in t or (cr >= 0 and cr + 2 < len(t)):
        if enclosed:
            t = t.replace("\r\n", "\n")
        else:
            t = '"' + t.replace("\r\n", "\x0b") + '"'
    return t


def line(name, file, key, mods=(), params="", mode="Normal", flags=None):
    """The line of one shortcut. `mods` names modifiers of MODIFIERS; `flags` replaces the four
    flag cells (Shift, Alt, Ctrl, Win) when a test needs cells that no editor writes."""
    unknown = set(mods) - set(MODIFIERS)
    if unknown:
        raise ValueError("no such modifier: %s" % ", ".join(sorted(unknown)))
    shortcut = "-".join([m for m in MODIFIERS if m in mods] + [key])
    if flags is None:
        flags = ["1" if m in mods else "0" for m in MODIFIERS]
    cells = ["", shortcut + CENTER, name + CENTER, file, params, mode + CENTER, *flags, key]
    return ",".join(field(c) for c in cells)


def listfile(*lines):
    """A whole list file: the UTF-8 mark, then every line ended by CR LF."""
    return BOM + b"".join((ln + "\r\n").encode("utf-8") for ln in lines)


EMPTY = listfile(EMPTY_LINE)  # what the program saves for a table without shortcuts
