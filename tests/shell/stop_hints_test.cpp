// The hint lines for the stops that the end-to-end table cannot bring about easily: a holder
// the system does not name, a save that had begun to write over a file, a link not followed, a
// name that leads elsewhere by the end of work, a folder whose name a shell would split, and
// the stops that have no hint.
#include "shell/stop_hints.h"

#include <gtest/gtest.h>

#include <cerrno>
#include <string>
#include <vector>

#include "storage/data_file_names.h"
#include "storage/journal_format.h"
#include "storage/own_commands.h"
#include "storage/record_file.h"
#include "storage/storage_stops.h"
#include "support/operator_locale.h"
#include "support/temporary_directory.h"

namespace videoklub {
namespace {

// Builds the stop that the cases below start from. The status, file and step go into the report
// text and, for the code location, into the structured field as well, so the two agree. Other
// fields of the stop, such as the cause, the system's error number and whether the old file is
// still whole, keep their defaults; a case that depends on one of them sets it afterwards. The
// path may be empty, as it is for the heap stop and the journal's own record.
ProgramStop Stop(int status, std::uint16_t file, std::uint16_t step, const std::string& path) {
    ProgramStop stop;
    stop.status = status;
    stop.report = RuntimeErrorReport(status, CodeLocation{file, step});
    stop.location = CodeLocation{file, step};
    stop.file.path = path;
    return stop;
}

// StopHint is called here with the stop alone, so no journal, backup or earlier save is known to
// it. That is why the refused save below is told that the session's work is lost. No operator
// locale is set up, and the expected lines are English. The whole line is compared, so a changed
// word, space or punctuation mark in a hint has to be changed here too.
TEST(StopHintsTest, EachStopGetsItsLine) {
    test::TemporaryDirectory spaced;
    // The name holds both a space and an apostrophe. Quotes around it would deal with the space,
    // but the apostrophe would end them early, so it must be written as '\'' inside them: close
    // the quotes, add an escaped apostrophe, open them again. The folder is not made, since only
    // its name matters to the hint.
    const std::string folder = spaced.PathOf("the club's folder");
    // A sharing violation at the lock step, with nothing set about who holds the file. The hint
    // must then speak of "another copy of videoklub" and still give the folder and the file, both
    // taken from the path.
    ProgramStop unnamedHolder =
        Stop(SharingViolationError, MemberFileId, LockStep, "/srv/club/Clanovi.dat");
    ProgramStop overwritten =
        Stop(IncompleteWriteError, FilmFileId, WriteStep, "/srv/club/Filmovi.dat");
    // This flag alone turns the sentence from "still holds what it held before" into "may no
    // longer hold what it held before (keep a copy of it)". The refused member file in the next
    // test leaves it at its default and gets the first wording, so the default stands for an old
    // file left whole.
    overwritten.file.previousWhole = false;
    ProgramStop unknownRecord =
        Stop(ShortReadError, MemberFileId, ReadStep, "/srv/club/Clanovi.dat");
    ProgramStop denied = Stop(AccessDeniedError, FilmFileId, CreateStep, "/srv/club/Filmovi.dat");
    // With no cause set, the hint falls back on the system's own words: EACCES becomes "the system
    // says: Permission denied", followed by advice about permissions. The stops below share this
    // status but carry a cause, and get a sentence of their own without the system's text.
    denied.file.systemError = EACCES;
    ProgramStop linkRefused =
        Stop(AccessDeniedError, FilmFileId, OpenForReadingStep, "/srv/club/Filmovi.dat");
    // WithCause returns the file's details with the cause added, so the result has to be assigned
    // back. The path given to Stop is still needed afterwards, because the hint names the file and
    // the folder from it.
    linkRefused.file = WithCause(linkRefused.file, StorageCause::LinkNotFollowed);
    ProgramStop leadsElsewhere =
        Stop(AccessDeniedError, MemberFileId, CreateStep, "/srv/club/Clanovi.dat");
    leadsElsewhere.file = WithCause(leadsElsewhere.file, StorageCause::LeadsElsewhere);
    ProgramStop leadsNowhere =
        Stop(AccessDeniedError, FilmFileId, CreateStep, "/srv/club/Filmovi.dat");
    // A name that leads nowhere is reported as access denied at the create step, not as a file not
    // found. The distinction shows in the table: FileNotFoundError at that same step for the same
    // file has no hint, while this cause has a long one.
    leadsNowhere.file = WithCause(leadsNowhere.file, StorageCause::LeadsNowhere);
    // The stops are copied into the table when it is built, so a field changed after this point
    // would not reach the cases. An empty expected line means that StopHint must return nothing.
    // The step matters as much as the status: a missing Filmovi.dat gets advice when it is opened
    // for reading and none when it is being created for a save.
    const std::vector<std::pair<ProgramStop, std::string>> cases = {
        {unnamedHolder,
         "videoklub: another copy of videoklub is working in /srv/club and holds Clanovi.dat; "
         "only one copy at a time works on a data folder: end the work there (key 3 of its main "
         "menu) and start this one again"},
        {overwritten,
         "videoklub: the disk or the file size limit refused the save of Filmovi.dat in "
         "/srv/club; Filmovi.dat may no longer hold what it held before (keep a copy of it), and "
         "Clanovi.dat was not written; no journal keeps the session's work, so it is lost: make "
         "room on the disk or raise the file size limit (ulimit -f) and start again"},
        {unknownRecord,
         "videoklub: Clanovi.dat in /srv/club is cut short: it ends, so it is not a whole data "
         "file; nothing was changed: put back a whole copy of Clanovi.dat (from a backup) and "
         "start again"},
        {denied,
         "videoklub: Filmovi.dat in /srv/club cannot be opened for reading and writing (the "
         "system says: Permission denied); give the user who runs videoklub read and write "
         "permission on both data files and on their folder"},
        {linkRefused,
         "videoklub: Filmovi.dat in /srv/club is a symbolic link that videoklub does not "
         "follow: in a folder others may write, only a link of the user who runs videoklub or "
         "of the folder's owner is followed; replace it by the club's Filmovi.dat or by a link "
         "of one of them"},
        {leadsElsewhere,
         "videoklub: Clanovi.dat in /srv/club was replaced by something else while videoklub "
         "ran (it now leads to another file than the one loaded at the start: a file put in its "
         "place, a link changed or a folder renamed), so nothing was written there; find out "
         "who changed the data folder and put the club's Clanovi.dat back in its place before "
         "starting again"},
        {leadsNowhere,
         "videoklub: Filmovi.dat in /srv/club was deleted while videoklub ran, and the place "
         "where it was loaded from is gone too (a link removed, or a folder renamed or "
         "removed), so nothing was written; put the club's Filmovi.dat and its folder back in "
         "their place before starting again"},
        // The folder is named for a shell in quotes, its own quote escaped.
        {Stop(FileNotFoundError, FilmFileId, OpenForReadingStep, folder + "/Filmovi.dat"),
         "videoklub: there is no Filmovi.dat in " + folder +
             ", the folder videoklub was started in; start videoklub in a club's data folder, "
             "or make a club here: " +
             OwnCommand("videoklub_make_demo_club") + " '" +
             spaced.PathOf("the club'\\''s folder") +
             "' for a demo club, or touch Filmovi.dat Clanovi.dat for an empty one"},
        // No hint: a file not found when saving, the stops of the system that say enough, the
        // heap stop and the break.
        {Stop(FileNotFoundError, FilmFileId, CreateStep, "/srv/club/Filmovi.dat"), ""},
        {Stop(HardwareFailureError, FilmFileId, ReadStep, "/srv/club/Filmovi.dat"), ""},
        {Stop(TooManyOpenFilesError, MemberFileId, OpenForReadingStep, "/srv/club/Clanovi.dat"),
         ""},
        {Stop(HeapStopNumber, 0, 0, ""), ""},
        {ProgramStop{BreakStopStatus, "", true}, ""},
    };
    for (const auto& [stop, hint] : cases) {
        // The report marks the failing case, but it is built from status, file and step only. The
        // permission case and the case of a name leading nowhere have all three in common and so
        // the same report; the expected text printed by the comparison tells them apart.
        SCOPED_TRACE(stop.report);
        EXPECT_EQ(StopHint(stop), hint);
    }
}

// Where a journal waits, the hints name the files as they are now and what the next start does
// with the journal, and never advise the empty file that would have it set aside.
TEST(StopHintsTest, TheHintsTellWhatBecomesOfAWaitingJournal) {
    const std::string journalPath = "/srv/club/.videoklub-journal";
    // The last argument decides what the hint promises. With Saves, the next start finishes the
    // refused save with the kept commands. With Waits, it applies them only when both data files
    // still hold the bytes the session started on. The count also sets the grammar of the
    // sentence.
    const auto journal = [&](std::uint64_t commands, HintContext::Journal::Next next) {
        return HintContext::Journal{journalPath, commands, next};
    };
    using Next = HintContext::Journal::Next;
    HintContext savesThree;
    savesThree.journal = journal(3, Next::Saves);
    // A copy that differs in one flag, so that the pair shows its effect alone. The same refused
    // member file is described with "Filmovi.dat was not written" under the first context and
    // "Filmovi.dat was saved" under this one.
    HintContext filmsSavedThenRefused = savesThree;
    filmsSavedThenRefused.filmsSaved = true;
    HintContext waitsWithBackup;
    waitsWithBackup.journal = journal(2, Next::Waits);
    // The hint learns from the flag, not from the disk, whether the backup matches the film file
    // the journal was written on. True gives "holds the very bytes"; the Serbian test passes false
    // and expects the sentence about other bytes.
    waitsWithBackup.backup = HintContext::Backup{"/srv/club/Kopije/2027-01-02/Filmovi.dat", true};
    HintContext waitsForOne;
    // One command puts the whole clause in the singular: "1 finished command that is not",
    // "applies it", "its session". The context above, with 2, expects "commands that are not",
    // "applies them", "their session".
    waitsForOne.journal = journal(1, Next::Waits);
    ProgramStop memberRefused =
        Stop(IncompleteWriteError, MemberFileId, CreateStep, "/srv/club/Clanovi.dat");
    // The path is empty, so the stop itself names no place. The file number makes this the refusal
    // of the journal's record, with neither data file written, and the journal's path in the hint
    // comes from the context.
    ProgramStop journalRefused = Stop(IncompleteWriteError, JournalFileId, WriteStep, "");
    ProgramStop leadsElsewhere =
        Stop(AccessDeniedError, MemberFileId, CreateStep, "/srv/club/Clanovi.dat");
    // The hint for this cause is the same as without a journal, up to "before starting again";
    // what becomes of the waiting journal is then joined on after a semicolon. A change to the
    // first part therefore has to be made in both tests.
    leadsElsewhere.file = WithCause(leadsElsewhere.file, StorageCause::LeadsElsewhere);
    // The context stands beside the stop because the stop does not settle the hint: the refused
    // member file appears twice with different expected lines. The name serves only to mark a
    // failing case.
    const struct {
        const char* name;
        ProgramStop stop;
        HintContext context;
        std::string hint;
    } cases[] = {
        {"the member file refused before the film file was written", memberRefused, savesThree,
         "videoklub: the disk or the file size limit refused the save of Clanovi.dat in "
         "/srv/club; Clanovi.dat still holds what it held before this save, and Filmovi.dat was "
         "not written; the journal /srv/club/.videoklub-journal keeps the session's 3 finished "
         "commands, and the next start finishes this save with them: make room on the disk or "
         "raise the file size limit (ulimit -f) and start again"},
        {"the member file refused after the film file was saved", memberRefused,
         filmsSavedThenRefused,
         "videoklub: the disk or the file size limit refused the save of Clanovi.dat in "
         "/srv/club; Clanovi.dat still holds what it held before this save, and Filmovi.dat was "
         "saved; the journal /srv/club/.videoklub-journal keeps the session's 3 finished "
         "commands, and the next start finishes this save with them: make room on the disk or "
         "raise the file size limit (ulimit -f) and start again"},
        {"the journal's own record refused", journalRefused, savesThree,
         "videoklub: the disk or the file size limit refused the journal's record of the end of "
         "work, so neither data file was written; the journal /srv/club/.videoklub-journal keeps "
         "the session's 3 finished commands, and the next start finishes this save with them: "
         "make room on the disk or raise the file size limit (ulimit -f) and start again"},
        {"a missing film file with a journal waiting",
         Stop(FileNotFoundError, FilmFileId, OpenForReadingStep, "/srv/club/Filmovi.dat"),
         waitsWithBackup,
         "videoklub: there is no Filmovi.dat in /srv/club, the folder videoklub was started in; "
         "put the club's Filmovi.dat back; the journal /srv/club/.videoklub-journal waits with 2 "
         "finished commands that are not in the data files: the next start applies them only "
         "when both data files hold the very bytes their session started on, and any other file "
         "has the journal set aside, its work not saved; today's first backup "
         "/srv/club/Kopije/2027-01-02/Filmovi.dat holds the very bytes of Filmovi.dat it was "
         "written on"},
        {"a name leading elsewhere at the end of work", leadsElsewhere, waitsForOne,
         "videoklub: Clanovi.dat in /srv/club was replaced by something else while videoklub "
         "ran (it now leads to another file than the one loaded at the start: a file put in its "
         "place, a link changed or a folder renamed), so nothing was written there; find out "
         "who changed the data folder and put the club's Clanovi.dat back in its place before "
         "starting again; the journal "
         "/srv/club/.videoklub-journal waits with 1 finished command that is not in the data "
         "files: the next start applies it only when both data files hold the very bytes its "
         "session started on, and any other file has it set aside, its work not saved"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(StopHint(c.stop, c.context), c.hint);
    }
}

// In a Serbian locale every hint is the catalogue's Serbian, its names where the sentence puts
// them, the count of commands in the form Serbian gives it (1 and 21, 2 to 4, 5 and more).
TEST(StopHintsTest, InSerbianTheHintsSpeakSerbian) {
    // The locale object has a name so that it lives until the end of the test. The hints are put
    // into words when StopHint is called in the last loop, not when the stops are built, so it
    // must still be there then.
    const test::OperatorLocale serbian("sr_RS.UTF-8");
    // A missing locale ends the test here as a failure. Going on would compare Serbian lines with
    // hints in some other language and fail case after case without showing the real reason.
    ASSERT_TRUE(serbian.Available());
    const std::string journalPath = "/srv/club/.videoklub-journal";
    using Next = HintContext::Journal::Next;
    // Starts from a fresh context each time, with no backup and the film file not marked as saved.
    // The backup added to one context below therefore cannot show up in another case.
    const auto with = [&](std::uint64_t commands, Next next) {
        HintContext context;
        context.journal = HintContext::Journal{journalPath, commands, next};
        return context;
    };
    HintContext waitsWithBackup = with(2, Next::Waits);
    waitsWithBackup.backup = HintContext::Backup{"/srv/club/Kopije/2027-01-02/Filmovi.dat", false};
    ProgramStop overwritten =
        Stop(IncompleteWriteError, FilmFileId, WriteStep, "/srv/club/Filmovi.dat");
    overwritten.file.previousWhole = false;
    ProgramStop linkRefused =
        Stop(AccessDeniedError, FilmFileId, OpenForReadingStep, "/srv/club/Filmovi.dat");
    linkRefused.file = WithCause(linkRefused.file, StorageCause::LinkNotFollowed);
    ProgramStop leadsElsewhere =
        Stop(AccessDeniedError, MemberFileId, CreateStep, "/srv/club/Clanovi.dat");
    leadsElsewhere.file = WithCause(leadsElsewhere.file, StorageCause::LeadsElsewhere);
    const ProgramStop memberRefused =
        Stop(IncompleteWriteError, MemberFileId, CreateStep, "/srv/club/Clanovi.dat");
    // The path is that of the lock file, although the file number is the film file's. The hint
    // opens with the lock file's name and ends with an rm command on its full path, so both must
    // come from the path and not from the number.
    ProgramStop lockNotOurs =
        Stop(AccessDeniedError, FilmFileId, LockStep, "/srv/club/.Filmovi.dat.lock");
    lockNotOurs.file = WithCause(lockNotOurs.file, StorageCause::LockFileNotOurs);
    // EPERM is worded differently from the EACCES of the first test: here "Radnja nije dozvoljena"
    // is expected. The cause picks the sentence about the lock file, and the system's text is set
    // inside it in brackets.
    lockNotOurs.file.systemError = EPERM;
    // Builds a stop for a journal left waiting because something could not be read. A read of the
    // journal itself and a read of a data file for checking the journal get different sentences,
    // told apart by file and step. Both cases pass an empty context, and the second has only the
    // path of Clanovi.dat, yet its hint names /srv/club/.videoklub-journal: the journal's place
    // has to be worked out from the folder.
    const auto journalWaits = [](std::uint16_t file, std::uint16_t step, const std::string& path,
                                 int systemError) {
        // The status is derived from the system's error number, and the same number is stored
        // below, so the stop's status and the words after "sistem kaze" cannot disagree.
        ProgramStop stop = Stop(IoErrorNumber(systemError), file, step, path);
        stop.file = WithCause(stop.file, StorageCause::JournalWaits);
        stop.file.systemError = systemError;
        return stop;
    };
    // The counts 1, 2, 5 and 21 cover the three Serbian forms. 21 ends in 1 and is not 11, so it
    // takes the singular like 1: "21 zavrsenu komandu". The endings of 1 and 21 still differ,
    // because one follows "ceka sa" and the other "cuva", so each sentence needs its own set of
    // forms. The case with 21 also pairs a refused save with Waits, and its promise about the next
    // start becomes conditional.
    const struct {
        const char* name;
        ProgramStop stop;
        HintContext context;
        std::string hint;
    } cases[] = {
        {"a lock file not the program's own",
         lockNotOurs,
         {},
         "videoklub: .Filmovi.dat.lock u /srv/club nije datoteka zakljucavanja koju videoklub "
         "moze da koristi (njena prava pristupa nisu ona koja daje datoteka sa podacima, program "
         "koji sme samo da cita drzi zakljucavanje na njoj, ili nije obicna datoteka), a ovaj "
         "korisnik ne sme da je zameni (sistem kaze: Radnja nije dozvoljena); kada nijedna kopija "
         "videokluba ne radi u fascikli, neka je njen vlasnik obrise: rm "
         "/srv/club/.Filmovi.dat.lock"},
        {"a holder the system does not name",
         Stop(SharingViolationError, MemberFileId, LockStep, "/srv/club/Clanovi.dat"),
         {},
         "videoklub: druga kopija videokluba radi u /srv/club i drzi Clanovi.dat; u jednoj "
         "fascikli sa podacima radi samo jedna kopija u isto vreme: zavrsite rad tamo (taster 3 "
         "njenog glavnog menija) i pokrenite ovu ponovo"},
        {"a save that had begun to write over the file",
         overwritten,
         {},
         "videoklub: disk ili ogranicenje velicine datoteke odbili su cuvanje datoteke "
         "Filmovi.dat u /srv/club; Filmovi.dat mozda vise ne sadrzi ono sto je sadrzala "
         "(sacuvajte njen primerak), i Clanovi.dat nije upisana; nijedan dnevnik ne cuva posao "
         "sesije, pa je izgubljen: oslobodite mesto na disku ili povecajte ogranicenje velicine "
         "datoteke (ulimit -f) i pokrenite ponovo"},
        {"a file cut short in no known record",
         Stop(ShortReadError, MemberFileId, ReadStep, "/srv/club/Clanovi.dat"),
         {},
         "videoklub: datoteka Clanovi.dat u /srv/club je odsecena: zavrsava se prerano, pa nije "
         "cela datoteka sa podacima; nista nije promenjeno: vratite celu kopiju datoteke "
         "Clanovi.dat (iz rezervne kopije) i pokrenite ponovo"},
        {"a link not followed",
         linkRefused,
         {},
         "videoklub: datoteka Filmovi.dat u /srv/club je simbolicka veza koju videoklub ne "
         "prati: u fascikli u koju i drugi smeju da pisu, prati se samo veza korisnika koji "
         "pokrece videoklub ili vlasnika fascikle; zamenite je datotekom Filmovi.dat kluba ili "
         "vezom jednog od njih"},
        {"a name leading elsewhere, one command waiting", leadsElsewhere, with(1, Next::Waits),
         "videoklub: datoteka Clanovi.dat u /srv/club zamenjena je necim drugim dok je videoklub "
         "radio (sada vodi do druge datoteke od one ucitane pri pokretanju: datoteka stavljena na "
         "njeno mesto, promenjena veza ili preimenovana fascikla), pa tamo nista nije upisano; "
         "saznajte ko je menjao fasciklu sa podacima i vratite datoteku Clanovi.dat kluba na "
         "njeno mesto pre ponovnog pokretanja; dnevnik "
         "/srv/club/.videoklub-journal ceka sa 1 zavrsenom komandom koja nije u datotekama sa "
         "podacima: sledece pokretanje je primenjuje samo ako obe datoteke sa podacima sadrze "
         "bas one bajtove na kojima je njena sesija pocela, a uz svaku drugu datoteku dnevnik se "
         "sklanja u stranu i njegov posao se ne cuva"},
        {"a missing film file, two commands waiting, a backup of other bytes",
         Stop(FileNotFoundError, FilmFileId, OpenForReadingStep, "/srv/club/Filmovi.dat"),
         waitsWithBackup,
         "videoklub: u /srv/club, fascikli u kojoj je videoklub pokrenut, nema datoteke "
         "Filmovi.dat; vratite datoteku Filmovi.dat kluba; dnevnik /srv/club/.videoklub-journal "
         "ceka sa 2 zavrsene komande koje nisu u datotekama sa podacima: sledece pokretanje ih "
         "primenjuje samo ako obe datoteke sa podacima sadrze bas one bajtove na kojima je "
         "njihova sesija pocela, a uz svaku drugu datoteku dnevnik se sklanja u stranu i njegov "
         "posao se ne cuva; danasnja prva rezervna kopija "
         "/srv/club/Kopije/2027-01-02/Filmovi.dat sadrzi druge bajtove od onih datoteke "
         "Filmovi.dat na kojima je dnevnik pisan"},
        {"the member file refused, five commands kept", memberRefused, with(5, Next::Saves),
         "videoklub: disk ili ogranicenje velicine datoteke odbili su cuvanje datoteke "
         "Clanovi.dat u /srv/club; Clanovi.dat jos sadrzi ono sto je sadrzala pre ovog cuvanja, "
         "i Filmovi.dat nije upisana; dnevnik /srv/club/.videoklub-journal cuva 5 zavrsenih "
         "komandi sesije, i sledece pokretanje sa njima dovrsava ovo cuvanje: oslobodite mesto "
         "na disku ili povecajte ogranicenje velicine datoteke (ulimit -f) i pokrenite ponovo"},
        {"the journal's own record refused, twenty-one commands waiting",
         Stop(IncompleteWriteError, JournalFileId, WriteStep, ""), with(21, Next::Waits),
         "videoklub: disk ili ogranicenje velicine datoteke odbili su zapis kraja rada u "
         "dnevniku, pa nijedna datoteka sa podacima nije upisana; dnevnik "
         "/srv/club/.videoklub-journal cuva 21 zavrsenu komandu, koju sledece pokretanje cuva "
         "samo ako obe datoteke sa podacima sadrze bas one bajtove na kojima je njena sesija "
         "pocela: oslobodite mesto na disku ili povecajte ogranicenje velicine datoteke (ulimit "
         "-f) i pokrenite ponovo"},
        {"the waiting journal unreadable",
         journalWaits(JournalFileId, ReadStep, journalPath, EIO),
         {},
         "videoklub: dnevnik ranije sesije ceka u /srv/club/.videoklub-journal, ostavljen kakav "
         "je bio: njegovo citanje nije uspelo (sistem kaze: Greska pri citanju ili pisanju), pa "
         "nista nije promenjeno; otklonite uzrok (mesto na disku, manje otvorenih datoteka, sam "
         "disk) i pokrenite ponovo, i dnevnik se tada primenjuje: ne brisite ga, on sadrzi posao "
         "te sesije"},
        {"a data file unreadable beside a waiting journal",
         journalWaits(MemberFileId, OpenForReadingStep, "/srv/club/Clanovi.dat", EMFILE),
         {},
         "videoklub: dnevnik ranije sesije ceka u /srv/club/.videoklub-journal, ostavljen kakav "
         "je bio: citanje datoteke Clanovi.dat radi provere dnevnika prema datotekama nije "
         "uspelo (sistem kaze: Previse otvorenih datoteka), pa nista nije promenjeno; otklonite "
         "uzrok (mesto na disku, manje otvorenih datoteka, sam disk) i pokrenite ponovo, i "
         "dnevnik se tada primenjuje: ne brisite ga, on sadrzi posao te sesije"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // Cases written with {} as context get an empty one, the same as a session with no journal
        // known. The refused film save among them must therefore say in Serbian too that the work
        // is lost.
        EXPECT_EQ(StopHint(c.stop, c.context), c.hint);
    }
}

}  // namespace
}  // namespace videoklub
