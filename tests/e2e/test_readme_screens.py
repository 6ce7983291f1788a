"""The pictures of the screens in README.md are what the real program shows: the main menu
and a member's card, as tools/readme-screens makes them (run it to write them anew)."""

import os
import subprocess
import sys

from videoklub_files import check, program_from_arguments, run_checks

PROGRAM = program_from_arguments()
TOOL = os.path.join(os.path.dirname(os.path.dirname(os.path.dirname(os.path.realpath(
    __file__)))), "tools", "readme-screens")


def test_the_readme_shows_the_real_screens():
    result = subprocess.run([sys.executable, TOOL, "--check", PROGRAM], capture_output=True,
                            text=True, timeout=120)
    check(result.returncode == 0, "tools/readme-screens --check ended with %d:\n%s%s"
          % (result.returncode, result.stdout, result.stderr))


run_checks(test_the_readme_shows_the_real_screens)
