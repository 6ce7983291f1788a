"""The lines outside the screens in the operator's language: for each stop, notice and answer
of a table, the real program (or the demo-club tool) run under LANG=C.UTF-8 and under
LANG=sr_RS.UTF-8 (every other locale variable unset), its standard output the same in both,
byte for byte (the report lines of the stops, the screens and the farewell line among it), its
exit status the same, and its standard error in English and in Serbian, each exactly. The other
names an operator may give the Serbian locale (sr_RS, sr_RS@latin, through LC_ALL or
LC_MESSAGES) bring the same Serbian; a locale the machine lacks, and the C locale, English."""

import atexit
import contextlib
import os
import re
import resource
import shutil
import stat
import subprocess
import tempfile
import time

from videoklub_files import (FILM_FILE, FILM_RECORD_SIZE, JOURNAL, MEMBER_FILE,
                             MEMBER_RECORD_SIZE, SAMPLE_FILMS, WorkFolder, as_ordinary_user,
                             check, film_file, member_file, program_from_arguments, run_checks)

PROGRAM = program_from_arguments()
# Run from the build folder, the messages name the programs and the manual pages by their paths
# there, so that what they say runs where the reader stands.
BUILD = os.path.dirname(os.path.realpath(PROGRAM))
TOOL = os.path.join(BUILD, "videoklub_make_demo_club")
VERSION = subprocess.run([PROGRAM, "--version"], capture_output=True, text=True,
                         env={"PATH": os.environ.get("PATH", "")}).stdout.split("\n")[0].split()[-1]

FILMS = film_file(SAMPLE_FILMS)
# Four members: 10360 bytes, just more than the film file's 10200, so that a file size limit
# of ten 1024-byte blocks lets the films be saved and refuses the members.
MEMBERS = member_file([("Clan %d" % n, 20 + n, (), (0, 0, 0), "D") for n in range(4)])
assert len(FILMS) < 10 * 1024 < len(MEMBERS)

ENGLISH = "C.UTF-8"
SERBIAN = "sr_RS.UTF-8"
LOCALE_VARIABLES = ("LC_ALL", "LC_MESSAGES", "LC_CTYPE", "LANG", "LANGUAGE")


def environment(**variables):
    """The test's environment without any locale variable, then the ones given."""
    result = {k: v for k, v in os.environ.items() if k not in LOCALE_VARIABLES}
    result.update(variables)
    return result


class Run:
    """How one row runs: in a work folder with the given files, the command and its keys, as
    the user nobody or not, with a file size limit or not, beside a first copy of the program
    or not. `prepare` changes the folder before the run."""

    def __init__(self, films=FILMS, members=MEMBERS, arguments=(), keys=b"", prepare=None,
                 ordinary=False, size_limit=None, beside_a_running_copy=False, tool=False):
        self.films, self.members, self.arguments, self.keys = films, members, arguments, keys
        self.prepare, self.ordinary, self.size_limit = prepare, ordinary, size_limit
        self.beside_a_running_copy, self.tool = beside_a_running_copy, tool

    def __call__(self, **variables):
        """(exit status, standard output, standard error, {folder} for the texts)."""
        with WorkFolder(self.films, self.members) as folder:
            if self.prepare:
                self.prepare(folder.path)
            command = [TOOL if self.tool else PROGRAM, *self.arguments]
            if self.ordinary:
                command = as_ordinary_user([ordinary_users_copy(command[0]), *command[1:]])
            # The keys come from a file, all there before the program starts, so what it
            # draws does not hang on when a pipe's bytes arrive.
            with self.first_copy(folder) as first, tempfile.TemporaryFile() as keys:
                keys.write(self.keys)
                keys.seek(0)
                result = subprocess.run(command, cwd=folder.path, stdin=keys,
                                        capture_output=True, timeout=30,
                                        env=environment(**variables),
                                        preexec_fn=self.limit())
                places = {"folder": os.path.realpath(folder.path),
                          "pid": first.pid if first else 0, "build": BUILD,
                          "version": VERSION}
            return result.returncode, result.stdout, result.stderr.decode("latin-1"), places

    def limit(self):
        """The file size limit for the program. SIGXFSZ is back at its default action in the
        program (subprocess restores it), so the program has to ignore it itself for the write
        to fail rather than kill it."""
        if self.size_limit is None:
            return None
        size = self.size_limit
        return lambda: resource.setrlimit(resource.RLIMIT_FSIZE, (size, size))

    @contextlib.contextmanager
    def first_copy(self, folder):
        """A copy of the program at work in the folder, its keys from a pipe that stays open,
        until the row has run; it then ends by key 3."""
        if not self.beside_a_running_copy:
            yield None
            return
        first = subprocess.Popen([PROGRAM], cwd=folder.path, stdin=subprocess.PIPE,
                                 stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL,
                                 env=environment(LANG=ENGLISH))
        try:
            # Its journal is there once it has claimed the files and started the session.
            deadline = time.monotonic() + 20
            while not os.path.exists(os.path.join(folder.path, JOURNAL)):
                check(time.monotonic() < deadline and first.poll() is None,
                      "the first copy did not start its session")
                time.sleep(0.02)
            yield first
        finally:
            first.communicate(b"3", timeout=30)


def reachable_by_everyone(path):
    """Whether a user of no group may read the file: every folder above it open to others."""
    path = os.path.realpath(path)
    if not os.stat(path).st_mode & stat.S_IROTH:
        return False
    folder = os.path.dirname(path)
    while True:
        if not os.stat(folder).st_mode & stat.S_IXOTH:
            return False
        if folder == os.path.dirname(folder):
            return True
        folder = os.path.dirname(folder)


COPIES = {}


def ordinary_users_copy(program):
    """The program as the user nobody can run it with its catalogue: the build folder itself
    where that user may read the catalogue there, else a copy of the program and the catalogue
    in a folder open to everyone (a clone under /root lies where nobody may not enter, and the
    program then rightly speaks English)."""
    catalogue = os.path.join(BUILD, "locale", "sr", "LC_MESSAGES", "videoklub.mo")
    if os.geteuid() != 0 or reachable_by_everyone(catalogue):
        return program
    if program not in COPIES:
        folder = tempfile.mkdtemp(prefix="videoklub-ordinary-")
        atexit.register(shutil.rmtree, folder, True)
        os.chmod(folder, 0o755)
        shutil.copy2(program, folder)
        shutil.copytree(os.path.join(BUILD, "locale"), os.path.join(folder, "locale"))
        for root, folders, files in os.walk(folder):
            for name in folders:
                os.chmod(os.path.join(root, name), 0o755)
            for name in files:
                os.chmod(os.path.join(root, name), 0o755 if root == folder else 0o644)
        COPIES[program] = os.path.join(folder, os.path.basename(program))
    return COPIES[program]


def fifo(name):
    return lambda folder: os.mkfifo(os.path.join(folder, name))


def folder_instead(name):
    def make(folder):
        os.remove(os.path.join(folder, name))
        os.mkdir(os.path.join(folder, name))
    return make


def removed(*names):
    def remove(folder):
        for name in names:
            os.remove(os.path.join(folder, name))
    return remove


def read_only_members(folder):
    """The film file the program's user (nobody, when the test runs as root) may write, the
    member file not."""
    os.chmod(os.path.join(folder, FILM_FILE), 0o666)
    os.chmod(os.path.join(folder, MEMBER_FILE), 0o444)
    os.chmod(folder, 0o755)


def no_new_file(folder):
    """A folder the program's user (nobody, when the test runs as root) may not make a file in,
    its data files writable: no journal, and both files saved in place."""
    for name in (FILM_FILE, MEMBER_FILE):
        os.chmod(os.path.join(folder, name), 0o666)
    os.chmod(folder, 0o555)


def garbage_journal(folder):
    with open(os.path.join(folder, JOURNAL), "wb") as f:
        f.write(b"no journal of videoklub")


def backups_blocked(folder):
    """A file where the folder of the day's backups would be made."""
    with open(os.path.join(folder, "Kopije"), "w") as f:
        f.write("not a folder")


MISSING = ("videoklub: there is no {file} in {{folder}}, the folder videoklub was started in; "
           "a club needs both data files: put the club's {file} back, or start {empty} with: "
           "touch {file}\n")
MISSING_SR = ("videoklub: u {{folder}}, fascikli u kojoj je videoklub pokrenut, nema datoteke "
              "{file}; klubu su potrebne obe datoteke sa podacima: vratite datoteku {file} "
              "kluba, ili zapocnite {empty} sa: touch {file}\n")
NOT_ORDINARY = ("videoklub: {file} in {{folder}} is not an ordinary file (it is a folder, a "
                "named pipe or a device); the data files must be ordinary files: move it away "
                "and put the club's {file} in its place\n")
NOT_ORDINARY_SR = ("videoklub: {file} u {{folder}} nije obicna datoteka (to je fascikla, "
                   "imenovana cev ili uredjaj); datoteke sa podacima moraju biti obicne "
                   "datoteke: sklonite je i stavite datoteku {file} kluba na njeno mesto\n")
CUT_SHORT = ("videoklub: {file} in {{folder}} is cut short: it ends inside record {record}, so "
             "it is not a whole data file; nothing was changed: put back a whole copy of {file} "
             "(from a backup) and start again\n")
CUT_SHORT_SR = ("videoklub: datoteka {file} u {{folder}} je odsecena: zavrsava se usred zapisa "
                "{record}, pa nije cela datoteka sa podacima; nista nije promenjeno: vratite "
                "celu kopiju datoteke {file} (iz rezervne kopije) i pokrenite ponovo\n")
REFUSED = ("videoklub: the disk or the file size limit refused the save of {file} in "
           "{{folder}}; {file} still holds what it held before this save, and {other} was not "
           "written; the session had changed nothing, so nothing of its work is lost: make room "
           "on the disk or raise the file size limit (ulimit -f) and start again\n")
REFUSED_SR = ("videoklub: disk ili ogranicenje velicine datoteke odbili su cuvanje datoteke "
              "{file} u {{folder}}; {file} jos sadrzi ono sto je sadrzala pre ovog cuvanja, i "
              "{other} nije upisana; sesija nije nista promenila, pa nista od njenog posla nije "
              "izgubljeno: oslobodite mesto na disku ili povecajte ogranicenje velicine "
              "datoteke (ulimit -f) i pokrenite ponovo\n")


def twice(line):
    """A notice of the start, said as the start finds it and again after the end of work."""
    return line + line


# Members menu, enrol, a name, a card number, the pause: one finished command.
ENROL = b"21Novi Clan\r99\rx"


def session_left_by_the_input(folder):
    """A session that enrolled a member and ended when its keys ran out, leaving its journal
    for the next start."""
    ended = subprocess.run([PROGRAM], cwd=folder, input=ENROL, capture_output=True,
                           timeout=30, env=environment(LANG=ENGLISH))
    check(ended.returncode == 255 and os.path.exists(os.path.join(folder, JOURNAL)),
          "the session to be finished ended with %d" % ended.returncode)


# (name, how it runs, exit status, standard error in English, in Serbian, and for the rows
# whose answer is on standard output that output in English and in Serbian; {folder} is the
# data folder, {pid} the first copy's process, {build} the build folder)
CASES = [
    ("both data files missing", Run(prepare=removed(FILM_FILE, MEMBER_FILE)), 2,
     "videoklub: there is no Filmovi.dat in {folder}, the folder videoklub was started in; "
     "start videoklub in a club's data folder, or make a club here: "
     "{build}/videoklub_make_demo_club {folder} for a demo club, or touch Filmovi.dat "
     "Clanovi.dat for an empty one\n",
     "videoklub: u {folder}, fascikli u kojoj je videoklub pokrenut, nema datoteke "
     "Filmovi.dat; pokrenite videoklub u fascikli sa podacima nekog kluba, ili napravite klub "
     "ovde: {build}/videoklub_make_demo_club {folder} za demo klub, ili touch Filmovi.dat "
     "Clanovi.dat za prazan klub\n"),
    ("the film file missing beside the member file", Run(prepare=removed(FILM_FILE)), 2,
     MISSING.format(file=FILM_FILE, empty="an empty catalogue"),
     MISSING_SR.format(file=FILM_FILE, empty="prazan katalog")),
    ("the member file missing", Run(prepare=removed(MEMBER_FILE)), 2,
     MISSING.format(file=MEMBER_FILE, empty="an empty member register"),
     MISSING_SR.format(file=MEMBER_FILE, empty="praznu evidenciju clanova")),
    ("the film file a FIFO", Run(prepare=lambda f: (removed(FILM_FILE)(f), fifo(FILM_FILE)(f))),
     5, NOT_ORDINARY.format(file=FILM_FILE), NOT_ORDINARY_SR.format(file=FILM_FILE)),
    ("the member file a folder", Run(prepare=folder_instead(MEMBER_FILE)), 5,
     NOT_ORDINARY.format(file=MEMBER_FILE), NOT_ORDINARY_SR.format(file=MEMBER_FILE)),
    ("the film file cut inside its third record",
     Run(films=FILMS[:2 * FILM_RECORD_SIZE + 17]), 100,
     CUT_SHORT.format(file=FILM_FILE, record=3), CUT_SHORT_SR.format(file=FILM_FILE, record=3)),
    ("the member file cut inside its second record",
     Run(members=MEMBERS[:MEMBER_RECORD_SIZE + 1000]), 100,
     CUT_SHORT.format(file=MEMBER_FILE, record=2),
     CUT_SHORT_SR.format(file=MEMBER_FILE, record=2)),
    ("the film save refused by the file size limit", Run(keys=b"3", size_limit=5 * 1024), 101,
     REFUSED.format(file=FILM_FILE, other=MEMBER_FILE),
     REFUSED_SR.format(file=FILM_FILE, other=MEMBER_FILE)),
    ("the member save refused by the file size limit", Run(keys=b"3", size_limit=10 * 1024),
     101, REFUSED.format(file=MEMBER_FILE, other=FILM_FILE),
     REFUSED_SR.format(file=MEMBER_FILE, other=FILM_FILE)),
    ("another copy holds the folder", Run(beside_a_running_copy=True), 32,
     "videoklub: another copy of videoklub (process {pid}) is working in {folder} and holds "
     "Filmovi.dat; only one copy at a time works on a data folder: end the work there (key 3 "
     "of its main menu) and start this one again\n",
     "videoklub: druga kopija videokluba (proces {pid}) radi u {folder} i drzi Filmovi.dat; u "
     "jednoj fascikli sa podacima radi samo jedna kopija u isto vreme: zavrsite rad tamo "
     "(taster 3 njenog glavnog menija) i pokrenite ovu ponovo\n"),
    ("a journal of no club's", Run(keys=b"3", prepare=garbage_journal), 0,
     twice("videoklub: the journal of an earlier session was not applied (it is no journal of "
           "this program's, or its header is cut); it is kept as "
           "{folder}/videoklub-journal.not-applied.1, and the data files hold nothing of its "
           "work\n"),
     twice("videoklub: dnevnik ranije sesije nije primenjen (to nije dnevnik ovog programa, ili "
           "mu je zaglavlje odseceno); cuva se kao {folder}/videoklub-journal.not-applied.1, a "
           "datoteke sa podacima ne sadrze nista od njegovog posla\n")),
    ("the start that finishes an earlier session",
     Run(keys=b"3", prepare=session_left_by_the_input), 0,
     twice("videoklub: an earlier session ended before its work was saved; its 1 finished "
           "command was saved in {folder}/Filmovi.dat and {folder}/Clanovi.dat\n"),
     twice("videoklub: ranija sesija se zavrsila pre nego sto je njen posao sacuvan; njena 1 "
           "zavrsena komanda sacuvana je u {folder}/Filmovi.dat i {folder}/Clanovi.dat\n")),
    ("the member file read-only to the program's user",
     Run(prepare=read_only_members, ordinary=True), 5,
     "videoklub: Clanovi.dat in {folder} cannot be opened for reading and writing (the system "
     "says: Permission denied); give the user who runs videoklub read and write permission on "
     "both data files and on their folder\n",
     "videoklub: datoteka Clanovi.dat u {folder} ne moze da se otvori za citanje i pisanje "
     "(sistem kaze: Pristup nije dozvoljen); dajte korisniku koji pokrece videoklub pravo "
     "citanja i pisanja na obe datoteke sa podacima i na njihovu fasciklu\n"),
    ("a folder that takes no journal", Run(keys=b"3", prepare=no_new_file, ordinary=True), 0,
     twice("videoklub: this session keeps no journal: .videoklub-journal could not be made "
           "(Permission denied), so its work is saved only by key 3, and a save written in "
           "place over a data file cannot be finished should it be cut short\n") +
     "videoklub: saved without the day's backup: the day's backups in Kopije are made only by "
     "the data folder's owner\nvideoklub: the session's journal .videoklub-journal could not "
     "be written (Permission denied); the session ran without a journal\n",
     twice("videoklub: ova sesija ne vodi dnevnik: .videoklub-journal nije mogao da se "
           "napravi (Pristup nije dozvoljen), pa njen posao cuva samo taster 3, a cuvanje koje "
           "pise datoteku sa podacima na mestu ne moze da se dovrsi ako bude prekinuto\n") +
     "videoklub: sacuvano bez rezervne kopije dana: rezervne kopije dana u Kopije pravi samo "
     "vlasnik fascikle sa podacima\nvideoklub: dnevnik sesije .videoklub-journal nije mogao "
     "da se pise (Pristup nije dozvoljen); sesija je radila bez dnevnika\n"),
    ("the export without its film file",
     Run(arguments=["--export", "films"], prepare=removed(FILM_FILE)), 2,
     "Runtime error 002 at 0001:0010.\nvideoklub: cannot read Filmovi.dat: there is no such "
     "file\n",
     "Runtime error 002 at 0001:0010.\nvideoklub: Filmovi.dat ne moze da se procita: nema "
     "takve datoteke\n"),
    ("the export beside the program at work",
     Run(arguments=["--export", "members"], beside_a_running_copy=True), 0,
     "videoklub: the program is at work in this folder; exporting the files as it last saved "
     "them\n",
     "videoklub: program radi u ovoj fascikli; izvoze se datoteke onakve kakve ih je poslednji "
     "put sacuvao\n"),
    ("the end of work without the day's backups", Run(keys=b"3", prepare=backups_blocked), 0,
     "videoklub: saved without the day's backup: the folder Kopije for the day's files could "
     "not be made: Not a directory\n",
     "videoklub: sacuvano bez rezervne kopije dana: fascikla Kopije za datoteke dana nije "
     "mogla da se napravi: Nije fascikla\n"),
    ("the program's usage", Run(arguments=["--help"]), 0, "", "",
     "Usage: videoklub [--help | --version | --export films|members | --check [DIR]]\n"
     "Keeps the records of a small video club on a terminal of 80x25 or more.\n"
     "Start it without arguments in the club's data folder, which must hold both\n"
     "data files, Filmovi.dat and Clanovi.dat. A small demo club to try it on:\n"
     "  {build}/videoklub_make_demo_club FOLDER\n"
     "An empty club: touch Filmovi.dat Clanovi.dat\n"
     "  -h, --help              show this help and exit\n"
     "  --version               show the version and the licence and exit\n"
     "  --export=films|members  the films or the members as CSV on standard output\n"
     "  --check[=DIR]           check both data files: 0 sound, 1 findings listed\n"
     "Each day's files are kept in Kopije/ inside the data folder.\n"
     "The manual: man -l {build}/man/videoklub.1\n",
     "Poziv: videoklub [--help | --version | --export films|members | --check [DIR]]\n"
     "Vodi evidenciju malog video kluba na terminalu od 80x25 ili vecem.\n"
     "Pokrenite ga bez argumenata u fascikli sa podacima kluba, koja mora imati obe\n"
     "datoteke sa podacima, Filmovi.dat i Clanovi.dat. Mali demo klub za probu:\n"
     "  {build}/videoklub_make_demo_club FASCIKLA\n"
     "Prazan klub: touch Filmovi.dat Clanovi.dat\n"
     "  -h, --help              prikazuje ovo uputstvo i zavrsava\n"
     "  --version               prikazuje verziju i licencu i zavrsava\n"
     "  --export=films|members  filmove ili clanove kao CSV na standardni izlaz\n"
     "  --check[=DIR]           proverava obe datoteke: 0 ispravne, 1 navedeni nalazi\n"
     "Datoteke svakog dana cuvaju se u Kopije/ unutar fascikle sa podacima.\n"
     "Uputstvo: man -l {build}/man/sr/videoklub.1\n"),
    ("the program's version", Run(arguments=["--version"]), 0, "", "",
     "videoklub {version}\nCopyright (C) 2026 the videoklub developers\n"
     "License MIT: <https://opensource.org/licenses/MIT>\n"
     "This is free software: you are free to change and redistribute it.\n"
     "There is NO WARRANTY, to the extent permitted by law.\n",
     "videoklub {version}\nCopyright (C) 2026 the videoklub developers\n"
     "Licenca MIT: <https://opensource.org/licenses/MIT>\n"
     "Ovo je slobodan softver: slobodno ga menjajte i dalje delite.\n"
     "Nema NIKAKVE GARANCIJE, u meri u kojoj to zakon dozvoljava.\n"),
    ("an option the program does not know", Run(arguments=["-x"]), 64,
     "videoklub: unexpected argument '-x'; see {build}/videoklub --help\n",
     "videoklub: neocekivan argument '-x'; videti {build}/videoklub --help\n"),
    ("a value for an option that takes none", Run(arguments=["--help=x"]), 64,
     "videoklub: the option --help takes no value, but was given 'x'; see {build}/videoklub "
     "--help\n",
     "videoklub: opcija --help ne prima vrednost, a data joj je 'x'; videti {build}/videoklub "
     "--help\n"),
    ("the export without its choice", Run(arguments=["--export"]), 64,
     "videoklub: --export needs what to export, films or members; see {build}/videoklub "
     "--help\n",
     "videoklub: --export treba da zna sta da izveze, films ili members; videti "
     "{build}/videoklub --help\n"),
    ("the export of a choice it does not know", Run(arguments=["--export=foo"]), 64,
     "videoklub: --export does not know 'foo'; it exports films or members; see "
     "{build}/videoklub --help\n",
     "videoklub: --export ne zna za 'foo'; izvozi films ili members; videti {build}/videoklub "
     "--help\n"),
    ("the check of a sound club", Run(arguments=["--check"], films=b""), 0,
     "videoklub: no findings in Filmovi.dat and Clanovi.dat in {folder}\n",
     "videoklub: nema nalaza u Filmovi.dat i Clanovi.dat u {folder}\n"),
    ("the check of a folder without the files",
     Run(arguments=["--check"], prepare=removed(FILM_FILE, MEMBER_FILE)), 2,
     "Runtime error 002 at 0001:0010.\nvideoklub: cannot read Filmovi.dat: there is no such "
     "file\nvideoklub: the check reads the data files of {folder}; run it in a club's data "
     "folder, or name the folder: {build}/videoklub --check FOLDER\n",
     "Runtime error 002 at 0001:0010.\nvideoklub: Filmovi.dat ne moze da se procita: nema "
     "takve datoteke\nvideoklub: provera cita datoteke sa podacima iz {folder}; pokrenite je "
     "u fascikli sa podacima kluba, ili navedite fasciklu: {build}/videoklub --check "
     "FASCIKLA\n"),
    ("the check of a film out that no member holds",
     Run(arguments=["--check"], films=film_file([("NOCNA SMENA", "Sasa Radin", "T", "Z", "7")])),
     1,
     "videoklub: findings in Filmovi.dat and Clanovi.dat in {folder}: 1; what mends each "
     "kind:\nvideoklub: a film with an unknown genre or status byte, or rented out though no "
     "member holds it: enter its data anew with key 6 of the films menu (change a film), at "
     "the position of its record; it stands on the shelf afterwards\n",
     "videoklub: nalazi u Filmovi.dat i Clanovi.dat u {folder}: 1; sta popravlja svaku "
     "vrstu:\nvideoklub: film sa nepoznatim bajtom zanra ili statusa, ili izdat iako ga "
     "nijedan clan nema: unesite njegove podatke iznova tasterom 6 menija filmova (PROMENA "
     "PODATAKA FILMA), na mestu njegovog zapisa; posle toga stoji na polici\n",
     "Filmovi.dat record 1 \"NOCNA SMENA\": rented out (Z) but no member's titles name it\n",
     "Filmovi.dat zapis 1 \"NOCNA SMENA\": izdat (Z), a nijedan clan ga nema medju "
     "naslovima\n"),
    ("the demo-club tool's usage", Run(arguments=["--help"], tool=True), 0, "", "",
     "Usage: videoklub_make_demo_club FOLDER\n"
     "Writes a small demo club into FOLDER, which is made when it does not exist:\n"
     "Filmovi.dat with eight films and Clanovi.dat with four members. A folder that\n"
     "already holds either file is left as it is. Then: cd FOLDER && {build}/videoklub\n"
     "An empty club needs no tool: touch Filmovi.dat Clanovi.dat in its folder.\n"
     "  -h, --help  show this help and exit\n"
     "  --version   show the name and version and exit\n"
     "The manual: man -l {build}/man/videoklub_make_demo_club.1\n",
     "Poziv: videoklub_make_demo_club FASCIKLA\n"
     "Upisuje mali demo klub u FASCIKLU, koja se pravi kada ne postoji: Filmovi.dat\n"
     "sa osam filmova i Clanovi.dat sa cetiri clana. Fascikla koja vec ima bilo koju\n"
     "od te dve datoteke ostaje kakva jeste. Zatim: cd FASCIKLA && {build}/videoklub\n"
     "Praznom klubu ne treba alat: touch Filmovi.dat Clanovi.dat u njegovoj fascikli.\n"
     "  -h, --help  prikazuje ovo uputstvo i zavrsava\n"
     "  --version   prikazuje ime i verziju i zavrsava\n"
     "Uputstvo: man -l {build}/man/sr/videoklub_make_demo_club.1\n"),
    ("the demo-club tool writes a club", Run(arguments=["club"], tool=True), 0, "", "",
     "Demo club written to club; start it with: cd club && {build}/videoklub\n",
     "Demo klub je upisan u club; pokrenite ga sa: cd club && {build}/videoklub\n"),
    ("the demo-club tool beside a club's files", Run(arguments=["."], tool=True), 1,
     "videoklub_make_demo_club: . already holds Filmovi.dat or Clanovi.dat, so no club's data "
     "is replaced; nothing written\n",
     "videoklub_make_demo_club: . vec ima Filmovi.dat ili Clanovi.dat, a podaci nijednog "
     "kluba se ne zamenjuju; nista nije upisano\n"),
    ("the demo-club tool without a folder", Run(tool=True), 64,
     "videoklub_make_demo_club: no folder named; see {build}/videoklub_make_demo_club --help\n",
     "videoklub_make_demo_club: nije navedena nijedna fascikla; videti "
     "{build}/videoklub_make_demo_club --help\n"),
]


REPORT_LINE = re.compile(r"^Runtime error \d{3} at [0-9A-F]{4}:[0-9A-F]{4}\.$", re.MULTILINE)


def run_case(name, run, status, english, serbian, english_output=None, serbian_output=None):
    outputs, reports = {}, {}
    for locale, wanted, wanted_output in ((ENGLISH, english, english_output),
                                          (SERBIAN, serbian, serbian_output)):
        got_status, output, error, places = run(LANG=locale)
        check(got_status == status, "%s under %s: exit status %d, wanted %d\n%s"
              % (name, locale, got_status, status, error))
        wanted = wanted.format(**places)
        check(error == wanted, "%s under %s: standard error\n  %r\nwanted\n  %r"
              % (name, locale, error, wanted))
        if wanted_output is not None:
            wanted_output = wanted_output.format(**places)
            check(output.decode("latin-1") == wanted_output,
                  "%s under %s: standard output\n  %r\nwanted\n  %r"
                  % (name, locale, output, wanted_output))
        outputs[locale] = output
        reports[locale] = REPORT_LINE.findall(output.decode("latin-1") + "\n" + error)
    # Beside the answers of the table, standard output is the same in every language: the
    # screens, the farewell line, the report lines.
    check(english_output is not None or outputs[ENGLISH] == outputs[SERBIAN],
          "%s: standard output differs between the locales:\n  %r\n  %r"
          % (name, outputs[ENGLISH][-300:], outputs[SERBIAN][-300:]))
    check(reports[ENGLISH] == reports[SERBIAN],
          "%s: the report lines differ: %s, %s" % (name, reports[ENGLISH], reports[SERBIAN]))


def make_check(case):
    def check_case():
        run_case(*case)
    check_case.__name__ = case[0]
    return check_case


def test_every_name_of_the_serbian_locale_speaks_serbian():
    name, run, _, english, serbian = CASES[0][:5]
    namings = [{"LANG": "sr_RS"}, {"LANG": "sr_RS@latin"}, {"LANG": "sr_RS.UTF-8"},
               {"LC_ALL": "sr_RS.UTF-8", "LANG": ENGLISH},
               {"LC_MESSAGES": "sr_RS@latin", "LANG": ENGLISH}]
    for variables in namings:
        _, _, error, places = run(**variables)
        check(error == serbian.format(**places),
              "%s under %s: standard error %r" % (name, variables, error))
    # A locale the machine lacks, and the C locale in any of its names whatever LANGUAGE says,
    # keep to English; so does LC_MESSAGES=C in a Serbian locale.
    for variables in [{"LANG": "sr_RS.ISO-8859-5"}, {"LC_ALL": "C", "LANGUAGE": "sr"},
                      {"LANG": ENGLISH, "LANGUAGE": "sr"}, {"LANG": "POSIX"},
                      {"LANG": SERBIAN, "LC_MESSAGES": "C"}]:
        _, _, error, places = run(**variables)
        check(error == english.format(**places),
              "%s under %s: standard error %r" % (name, variables, error))


run_checks(*[make_check(case) for case in CASES],
           test_every_name_of_the_serbian_locale_speaks_serbian)
