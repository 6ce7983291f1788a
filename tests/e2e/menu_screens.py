"""The three menu screens as the operator must see them: (first row, lines of the box)."""

TOP = "╔" + "═" * 41 + "╗"
SEPARATOR = "╠" + "═" * 41 + "╣"
EMPTY = "║" + " " * 41 + "║"
BOTTOM = "╚" + "═" * 41 + "╝"
RULE = "║" + "─" * 41 + "║"


def _line(inner):
    assert len(inner) == 41, inner
    return "║" + inner + "║"


MAIN_MENU = (7, [
    TOP,
    _line('     V I D E O   K L U B  "Z O R M I"    '),
    SEPARATOR,
    EMPTY,
    EMPTY,
    _line("            1. FILMOVI                   "),
    EMPTY,
    _line("            2. CLANOVI                   "),
    EMPTY,
    EMPTY,
    RULE,
    _line("            3. KRAJ RADA                 "),
    BOTTOM,
])

FILMS_MENU = (3, [
    TOP,
    _line("             F I L M O V I               "),
    SEPARATOR,
    EMPTY,
    EMPTY,
    _line("    1. UNESI NOVI FILM                   "),
    EMPTY,
    _line("    2. BRISANJE FILMOVA                  "),
    EMPTY,
    _line("    3. PODACI 0 FILMU ...                "),
    EMPTY,
    _line("    4. PREGLED NEIZDATIH FILMOVA         "),
    EMPTY,
    _line("    5. PREGLED SVIH FILMOVA              "),
    EMPTY,
    _line("    6. PROMENA PODATAKA FILMA            "),
    EMPTY,
    _line("    7. NAZAD                             "),
    EMPTY,
    EMPTY,
    BOTTOM,
])

MEMBERS_MENU = (2, [
    TOP,
    _line("             C L A N O V I               "),
    SEPARATOR,
    EMPTY,
    EMPTY,
    _line("    1. UNOS NOVOG CLANA                  "),
    EMPTY,
    _line("    2. BRISANJE CLANOVA                  "),
    EMPTY,
    _line("    3. PODACI O CLANU ....               "),
    EMPTY,
    _line("    4. IZNAJMLJIVANJE KASETA             "),
    EMPTY,
    _line("    5. RAZDUZIVANJE CLANOVA              "),
    EMPTY,
    _line("    6. PREGLED PODATAKA SVIH CLANOVA     "),
    EMPTY,
    _line("    7. PROMENA PODATAKA O CLANOVIMA      "),
    EMPTY,
    _line("    8. NAZAD                             "),
    EMPTY,
    BOTTOM,
])


def expected_rows(menu):
    """The 25 rows of 80 characters of a menu screen: the box in columns 18 to 60."""
    start, box = menu
    rows = [" " * 80] * 25
    for offset, line in enumerate(box):
        rows[start - 1 + offset] = (" " * 17 + line).ljust(80)
    return rows


def differences(shown, expected):
    """The rows that differ, as readable text; empty when the screens are equal."""
    out = []
    for number in range(1, 26):
        got = shown[number - 1] if number - 1 < len(shown) else "<missing>"
        if got != expected[number - 1]:
            out.append("row %d:\n  got  |%s|\n  want |%s|" % (number, got, expected[number - 1]))
    return "\n".join(out)


class _MenuShown:
    """True when the whole menu screen stands; a wait that times out asks it which rows
    differed."""

    def __init__(self, expected):
        self.expected = expected

    def __call__(self, lines):
        return lines[:25] == self.expected

    def explain(self, lines):
        return differences(lines, self.expected)


def is_shown(menu):
    """A predicate for TmuxSession.wait_until: the whole menu screen stands."""
    return _MenuShown(expected_rows(menu))
