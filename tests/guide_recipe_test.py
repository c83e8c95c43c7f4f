#!/usr/bin/env python3
"""The user guide's recipe that lists a portable Keyvane among the applications, run exactly as
the guide prints it, and as the portable README.txt made from the guide prints it, by sh and
by bash, in folders whose names hold what shells, sed and desktop entries treat specially.
Every menu entry it writes must pass desktop-file-validate, keep the rest of the packaged entry,
and have an Exec line that, read back by the Desktop Entry rules, names the folder's program.

    guide_recipe_test.py GUIDE README_MAKER DESKTOP_ENTRY

DESKTOP_ENTRY is the packaged desktop entry (share/applications/*.desktop of the tarball).
Prints PASS or FAIL per run; exits non-zero on any failure.
"""
import os
import shutil
import subprocess
import sys
import tempfile

# The recipe's first command: the code block that holds it is the recipe.
FIRST = "apps=~/.local/share/applications"

FOLDER_NAMES = [
    "plain",
    "with  spaces",
    "a&b",  # sed's whole match
    "a|b",  # a common sed delimiter
    "a/b",  # sed's default delimiter (a folder inside a folder)
    "back\\slash \\\\ \\n",
    'double"quote',
    "single'quote",
    "dollar $HOME ${x} $(touch pwned) `touch pwned`",
    "100% %f %%",  # field codes of Exec
    "semi;colon #hash ~tilde *star ?mark [x] <a> (b) {c}",
    "Ünïcödé ✓",
    "line\nbreak\ttab\rreturn",
    "all &|\\$\"'`% ;#~",
]


def code_block(text):
    """The indented lines that start with the recipe's first command, as the page prints them
    (without the page's indentation)."""
    lines = text.splitlines()
    start = next((i for i, ln in enumerate(lines) if ln.strip() == FIRST), None)
    if start is None:
        raise SystemExit("no recipe (a code block starting %r) found" % FIRST)
    indent = len(lines[start]) - len(lines[start].lstrip())
    block = []
    for ln in lines[start:]:
        if not ln.strip() or len(ln) - len(ln.lstrip()) < indent:
            break
        block.append(ln[indent:])
    return "\n".join(block) + "\n"


def unescape_string(value):
    """A Desktop Entry string value's escapes: \\s, \\n, \\t, \\r and \\\\."""
    out, i = [], 0
    while i < len(value):
        c = value[i]
        if c == "\\":
            if i + 1 == len(value) or value[i + 1] not in "sntr\\":
                raise ValueError("a bad escape in %r" % value)
            out.append({"s": " ", "n": "\n", "t": "\t", "r": "\r", "\\": "\\"}[value[i + 1]])
            i += 2
        else:
            out.append(c)
            i += 1
    return "".join(out)


def exec_arguments(value):
    """The arguments of an Exec value as the Desktop Entry rules read it: the string's escapes,
    then words split at spaces, double quotes around a word with \\", \\`, \\$ and \\\\ inside,
    and %% for a per cent sign; any other field code is an error here."""
    text = unescape_string(value)
    args, i = [], 0
    while i < len(text):
        if text[i] == " ":
            i += 1
            continue
        word = []
        if text[i] == '"':
            i += 1
            while True:
                if i == len(text):
                    raise ValueError("an unclosed quote in %r" % text)
                c = text[i]
                if c == '"':
                    i += 1
                    break
                if c == "\\":
                    if i + 1 == len(text) or text[i + 1] not in '"`$\\':
                        raise ValueError("a bad quoted escape in %r" % text)
                    word.append(text[i + 1])
                    i += 2
                    continue
                word.append(c)
                i += 1
        else:
            while i < len(text) and text[i] != " ":
                if text[i] in '"`$\\\'<>~|&;*?#()':
                    raise ValueError("a reserved character outside quotes in %r" % text)
                word.append(text[i])
                i += 1
        arg = "".join(word)
        if "%" in arg.replace("%%", ""):
            raise ValueError("a field code in %r" % arg)
        args.append(arg.replace("%%", "%"))
    return args


def run_recipe(recipe, shell, name, entry, work):
    """Runs the recipe in a portable folder of that name; returns what is wrong, or None."""
    home = os.path.join(work, "home")
    folder = os.path.join(work, "portable", name)
    apps = os.path.join(folder, "share", "applications")
    os.makedirs(apps)
    shutil.copy(entry, apps)
    icons = os.path.join(folder, "share", "icons", "hicolor", "48x48", "apps")
    os.makedirs(icons)
    with open(os.path.join(icons, "keyvane.png"), "wb") as f:
        f.write(b"\x89PNG\r\n\x1a\n")
    program = os.path.join(folder, "keyvane")
    with open(program, "w") as f:
        f.write("#!/bin/sh\n")
    os.chmod(program, 0o755)
    os.makedirs(home)
    env = {"PATH": os.environ.get("PATH", "/usr/bin:/bin"), "HOME": home, "PWD": folder, "LC_ALL": "C.UTF-8"}
    r = subprocess.run([shell, "-c", recipe], cwd=folder, env=env, capture_output=True, text=True, timeout=60)
    if r.returncode != 0 or r.stderr:
        return "the recipe ended with %d and said: %s" % (r.returncode, r.stderr.strip())
    if os.path.exists(os.path.join(folder, "pwned")) or os.path.exists(os.path.join(work, "pwned")):
        return "a part of the folder's name ran as a command"
    written = os.path.join(home, ".local", "share", "applications", os.path.basename(entry))
    if not os.path.isfile(written):
        return "no menu entry at " + written
    if not os.path.isfile(os.path.join(home, ".local", "share", "icons", "hicolor", "48x48", "apps", "keyvane.png")):
        return "the icons were not copied"
    v = subprocess.run(["desktop-file-validate", written], capture_output=True, text=True, timeout=60)
    if v.returncode != 0 or v.stdout.strip() or v.stderr.strip():
        return "desktop-file-validate: " + (v.stdout + v.stderr).strip()
    with open(written, encoding="utf-8") as f:
        got = f.read().splitlines()
    with open(entry, encoding="utf-8") as f:
        want = f.read().splitlines()
    execs = [ln[len("Exec="):] for ln in got if ln.startswith("Exec=")]
    if len(execs) != 1:
        return "Exec lines: %r" % execs
    rest = [ln for ln in got if not ln.startswith("Exec=")]
    if rest != [ln for ln in want if not ln.startswith("Exec=")]:
        return "the entry's other lines changed:\n" + "\n".join(got)
    try:
        args = exec_arguments(execs[0])
    except ValueError as e:
        return "Exec=%s: %s" % (execs[0], e)
    if args != [program]:
        return "Exec=%s starts %r, not %r" % (execs[0], args, [program])
    return None


def main():
    if len(sys.argv) != 4:
        raise SystemExit(__doc__)
    guide, maker, entry = sys.argv[1:]
    with tempfile.TemporaryDirectory(prefix="keyvane-recipe.") as tmp:
        readme = os.path.join(tmp, "README.txt")
        subprocess.run([sys.executable, maker, guide, readme, "--for", "linux", "--title", "Keyvane", "--version",
                        "0"], check=True, timeout=60)
        with open(guide, encoding="utf-8") as f:
            from_guide = code_block(f.read())
        with open(readme, encoding="utf-8") as f:
            from_readme = code_block(f.read())
        failed = 0
        runs = 0
        for page, recipe in (("guide", from_guide), ("README.txt", from_readme)):
            for shell in ("sh", "bash"):
                for name in FOLDER_NAMES:
                    runs += 1
                    work = os.path.join(tmp, str(runs))
                    os.makedirs(work)
                    wrong = run_recipe(recipe, shell, name, entry, work)
                    print("%s %s, %s, folder %r%s" % ("FAIL" if wrong else "PASS", page, shell, name,
                                                      ": " + wrong if wrong else ""))
                    failed += wrong is not None
        print("%d runs, %d failed" % (runs, failed))
        return 1 if failed else 0


if __name__ == "__main__":
    sys.exit(main())
