"""The message catalogues of po/ against the code: po/videoklub.pot holds exactly the messages
the code marks for translation, each language's catalogue has every one of them translated (none
left fuzzy, none missing, none it no longer needs), msgfmt takes it with its checks of the
format directives, and the Serbian is written in plain Latin letters, as the screens write it.

    test_catalogues.py XGETTEXT MSGFMT SOURCE-FOLDER LANGUAGE... -- XGETTEXT-OPTIONS...
"""

import os
import subprocess
import sys
import tempfile

sys.path.insert(0, os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "e2e"))

from videoklub_files import check, run_checks  # noqa: E402

separator = sys.argv.index("--")
XGETTEXT, MSGFMT, SOURCE = sys.argv[1:4]
LANGUAGES = sys.argv[4:separator]
OPTIONS = sys.argv[separator + 1:]
POT = os.path.join(SOURCE, "po", "videoklub.pot")


def unquote(text):
    """A PO file's quoted string, its escapes undone."""
    body = text.strip()
    assert body.startswith('"') and body.endswith('"'), body
    out, k = [], 1
    escapes = {"n": "\n", "t": "\t", '"': '"', "\\": "\\"}
    while k < len(body) - 1:
        if body[k] == "\\":
            out.append(escapes.get(body[k + 1], body[k + 1]))
            k += 2
        else:
            out.append(body[k])
            k += 1
    return "".join(out)


def entries(path):
    """{(msgctxt, msgid): (msgstr, flags)} of a PO file, its header and obsolete entries left
    out."""
    found = {}
    with open(path, encoding="utf-8") as f:
        blocks = f.read().split("\n\n")
    for block in blocks:
        lines = [line for line in block.strip().split("\n") if line]
        if not lines or all(line.startswith("#~") or line.startswith("# ") or line == "#"
                            for line in lines):
            continue
        fields, flags, current = {}, set(), None
        for line in lines:
            if line.startswith("#,"):
                flags.update(flag.strip() for flag in line[2:].split(","))
            elif line.startswith("#"):
                continue
            elif line.startswith('"'):
                fields[current] += unquote(line)
            else:
                current, _, value = line.partition(" ")
                fields[current] = unquote(value)
        key = (fields.get("msgctxt"), fields["msgid"])
        if key != (None, ""):
            # A message with a plural has a form for each count of the language: all of them,
            # or nothing, count as its translation.
            forms = [value for name, value in sorted(fields.items())
                     if name.startswith("msgstr[")]
            text = fields.get("msgstr", "") if not forms else (
                "\n".join(forms) if all(forms) else "")
            found[key] = (text, flags)
    return found


def marked_in_code():
    """The messages xgettext finds in the code today."""
    with tempfile.TemporaryDirectory() as folder:
        pot = os.path.join(folder, "videoklub.pot")
        sources = []
        for top in ("src", "tools"):
            for root, _, names in os.walk(os.path.join(SOURCE, top)):
                sources += [os.path.relpath(os.path.join(root, name), SOURCE)
                            for name in names if name.endswith(".cpp")]
        made = subprocess.run([XGETTEXT, *OPTIONS, "--output=" + pot, *sorted(sources)],
                              cwd=SOURCE, capture_output=True, text=True, timeout=120)
        check(made.returncode == 0, "xgettext failed: %s" % made.stderr)
        check(made.stderr == "", "xgettext warns: %s" % made.stderr)
        return entries(pot)


def test_the_template_holds_the_messages_of_the_code():
    code, template = marked_in_code(), entries(POT)
    new = sorted(key[1] for key in code.keys() - template.keys())
    gone = sorted(key[1] for key in template.keys() - code.keys())
    check(not new and not gone,
          "po/videoklub.pot is not current (cmake --build build --target videoklub_pot writes "
          "it): new in the code %s, no longer in the code %s" % (new, gone))
    changed = sorted(key[1] for key in code if code[key][1] != template[key][1])
    check(not changed, "the flags of these messages differ from the template's: %s" % changed)


def make_language_check(language):
    def check_language():
        path = os.path.join(SOURCE, "po", language + ".po")
        template, catalogue = entries(POT), entries(path)
        missing = sorted(key[1] for key in template.keys() - catalogue.keys())
        extra = sorted(key[1] for key in catalogue.keys() - template.keys())
        check(not missing and not extra,
              "po/%s.po differs from the template (msgmerge --update po/%s.po "
              "po/videoklub.pot): missing %s, not in the template %s"
              % (language, language, missing, extra))
        untranslated = sorted(key[1] for key, (text, _) in catalogue.items() if not text)
        fuzzy = sorted(key[1] for key, (_, flags) in catalogue.items() if "fuzzy" in flags)
        check(not untranslated and not fuzzy,
              "po/%s.po: untranslated %s, fuzzy %s" % (language, untranslated, fuzzy))
        checked = subprocess.run([MSGFMT, "--check", "--output-file=" + os.devnull, path],
                                 capture_output=True, text=True, timeout=60)
        check(checked.returncode == 0 and checked.stderr == "",
              "msgfmt --check po/%s.po: %s" % (language, checked.stderr))
        # The operator's terminal may have any character set: the program's Serbian, like its
        # screens, is in letters every one of them has.
        marked = sorted(text for text, _ in catalogue.values() if not text.isascii())
        check(not marked, "po/%s.po: letters outside plain ASCII in %s" % (language, marked))
    check_language.__name__ = "the %s catalogue translates every message" % language
    return check_language


run_checks(test_the_template_holds_the_messages_of_the_code,
           *[make_language_check(language) for language in LANGUAGES])
