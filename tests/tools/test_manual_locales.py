"""The built manual page read with man -l in the C.UTF-8 locale and in the C locale (ASCII):
no warning, and the table of typed letters whole in both, every row with what is typed and
what is kept; the letters themselves where the terminal shows them, their names where it does
not.

    test_manual_locales.py BUILT-MANUAL-PAGE
"""

import os
import re
import shutil
import subprocess
import sys

KEPT = ["C c", "S s", "Z z", "Dj dj (DJ within capitals)", "Dz dz", "Lj lj", "Nj nj",
        "A B V G D E I J K L M", "N O P R S T U F H C"]
# The first letters of each row as each locale shows them.
TYPED = {
    "C.UTF-8": ["Č č Ć ć Ч ч Ћ ћ", "Š š Ш ш", "Ž ž Ж ж З з", "Đ đ Ђ ђ", "Џ џ", "Љ љ", "Њ њ",
                "А Б В Г Д Е И Ј К Л М", "Н О П Р С Т У Ф Х Ц"],
    "C": ["C c with caron or acute, Cyrillic Che Tshe", "S s with caron, Cyrillic Sha",
          "Z z with caron, Cyrillic Zhe Ze", "D d with stroke, Cyrillic Dje", "Cyrillic Dzhe",
          "Cyrillic Lje", "Cyrillic Nje", "Cyrillic A Be Ve Ghe De Ie I Je Ka El Em",
          "Cyrillic En O Pe Er Es Te U Ef Ha Tse"],
}
PC_LETTERS = {"C.UTF-8": "(é, ñ, ü)", "C": "(e with acute, n with tilde, u with diaeresis)"}


def main():
    if len(sys.argv) != 2:
        sys.exit(__doc__)
    if not shutil.which("man"):
        print("skipped: man is not installed")
        sys.exit(77)
    page = sys.argv[1]
    failures = []
    checks = 0
    for locale, typed in TYPED.items():
        checks += len(typed) + 2
        environment = dict(os.environ, LANG=locale, LC_ALL=locale, MANWIDTH="80",
                           MAN_KEEP_FORMATTING="")
        result = subprocess.run(["man", "--warnings", "-l", page], env=environment,
                                stdin=subprocess.DEVNULL, capture_output=True, timeout=60)
        text = result.stdout.decode("utf-8" if locale != "C" else "ascii", "replace")
        if result.returncode != 0 or result.stderr:
            failures.append("%s: man ended with %d: %s" % (locale, result.returncode,
                                                          result.stderr.decode()))
        rows = [" ".join(line.split()) for line in text.splitlines()]
        for letters, kept in zip(typed, KEPT):
            if letters + " " + kept not in rows:
                failures.append("%s: no row %r in the table" % (locale, letters + " " + kept))
        # The prose may be hyphenated across lines.
        prose = re.sub(r"(\w)- (\w)", r"\1\2", " ".join(rows))
        if PC_LETTERS[locale] not in prose:
            failures.append("%s: the PC letters are not shown as %r" % (locale,
                                                                       PC_LETTERS[locale]))
    for failure in failures:
        print("FAIL " + failure)
    print("%d passed, %d failed" % (checks - len(failures), len(failures)))
    sys.exit(1 if failures else 0)


main()
