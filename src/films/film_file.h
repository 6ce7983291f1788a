// The film file "Filmovi.dat" of a data folder: the whole catalogue read at start-up and
// written back at the end of work, one 340-byte record per table slot (layout in
// film_file_format.h).
#pragma once

#include <cstdint>
#include <optional>
#include <span>
#include <string>

#include "films/film_file_format.h"
#include "films/film_table.h"
#include "storage/file_claim.h"
#include "storage/file_identity.h"
#include "storage/record_file.h"

namespace videoklub {

// The program's handle of the film file. It is open only within LoadFilms and SaveFilms, and
// remembers between them which file the load read, so the save writes that same file.
class FilmFile {
  public:
    // The film file of a data folder ("" is the current directory), loaded for reading and
    // writing as the program does, or for reading only by those that never save it (a save
    // through such a handle is refused with 5).
    explicit FilmFile(std::string folder = "", FileAccess access = FileAccess::ReadWrite);

    // The file the next load or save reaches: the one the last load read; before any load,
    // "Filmovi.dat" when it exists, else the one file whose name equals it ignoring case,
    // else "Filmovi.dat".
    std::string FileName() const;

    // After a load for reading only: 0 when this user may also write the file, otherwise the
    // error number the program's start would end with on it (record_file.h).
    int WriteRefusal() const { return records_.WriteRefusal(); }

    // After PrepareFilmSave: whether the save writes over the old file in place.
    bool SavesInPlace() const { return records_.WritesInPlace(); }

    // The claim of the file, which the program's own files beside it go through.
    const FileClaim& Claim() const { return claim_; }

    // The identity of the file as the last load found it (record_file.h): the file itself and
    // the hash of all its bytes, taken as the load read them. Empty before a load, and after a
    // load that the I/O-error stop ended.
    const std::optional<FileIdentity>& LoadedIdentity() const { return records_.LoadedIdentity(); }

  private:
    friend void ClaimFilmFile(FilmFile& filmFile);
    friend void LoadFilms(FilmTable& table, FilmFile& filmFile);
    friend bool LoadFilmsAsFound(FilmTable& table, FilmFile& filmFile);
    friend void SaveFilms(const FilmTable& table, FilmFile& filmFile, const OldFileKeeper& keepOld);
    friend void PrepareFilmSave(FilmFile& filmFile, const OldFileKeeper& keepOld);
    friend FileContents WriteFilmSave(const FilmTable& table, FilmFile& filmFile);
    friend void PutFilmSaveInPlace(FilmFile& filmFile);

    std::string folder_;
    std::string loadedName_;
    RecordFile records_;
    FileClaim claim_;
};

// Claims the film file for this program until the handle goes: one that is not an ordinary
// file ends the program with 5, one another program has claimed with 32 (file_claim.h). A
// missing file is left for LoadFilms to report.
void ClaimFilmFile(FilmFile& filmFile);

// Fills slots 1, 2, ... of the table from the film file, one record per slot, up to slot 30;
// records behind the 30th are kept nowhere and slots behind the last record keep their state.
// Genre and status bytes are kept whatever they are; a catalogue number longer than 40
// characters keeps its first 40; a length byte above its field's width reads as the width.
// A missing file ends the program with 2 before anything is read (no file is created), a cut
// record with 100 after the whole records before it are stored (also one behind the 30th: a
// file whose length is no whole number of records is never taken for whole), any other failed
// step through the I/O-error stop; a file of 0 bytes leaves the table as it was. The file is
// read to its end, for its identity and for where it ends.
void LoadFilms(FilmTable& table, FilmFile& filmFile);
// LoadFilms for a start that finds the journal of an earlier session, whose end of work may have
// been cut short writing the file in place: a record cut short ends the load, not the program
// (false, the slots before it filled), and the file's identity is taken all the same.
bool LoadFilmsAsFound(FilmTable& table, FilmFile& filmFile);

// Writes all 30 slots, empty or not, to the film file: the actors cut to 40 characters, zero
// bytes behind every string's length. The table is unchanged. The file keeps its links, owner,
// group and permission bits; it is replaced only when the new file is whole on the disk, or
// written in place where it cannot be replaced (record_file.h). Once claimed, the file the
// start loaded is the one saved, in the folder it was found in; a name that leads elsewhere by
// then ends the program with 5 before anything is written. A failed step ends the program
// through the I/O-error stop (101 for an incomplete write). keepOld, when given, sees the old
// file before it is overwritten (record_file.h).
void SaveFilms(const FilmTable& table, FilmFile& filmFile, const OldFileKeeper& keepOld = {});

}  // namespace videoklub

namespace videoklub {

// A film as the file's record holds it, and back, exactly as SaveFilms writes a slot and
// LoadFilms stores one.
void EncodeFilmRecord(const Film& film, std::span<std::uint8_t, FilmRecordSize> record);
void DecodeFilmRecord(std::span<const std::uint8_t, FilmRecordSize> record, Film& film);

// The size and checksum of the file SaveFilms would write for the table.
FileContents FilmSaveContents(const FilmTable& table);

// SaveFilms in steps. PrepareFilmSave makes every check that can refuse the save and gets the
// new file ready, leaving the old one untouched (a refusal ends the program through the
// I/O-error stop). WriteFilmSave writes the records, each encoded once: a save that replaces
// the file leaves the new file whole on the disk beside the old one, which keeps its place; a
// save in place writes over the old file. It returns the size and hash of what it wrote, taken
// as the bytes went to the file. PutFilmSaveInPlace ends the save: the new file takes the old
// one's place, or the file written in place is cut to its length and flushed. FinishFilmSave
// is the last two at once.
void PrepareFilmSave(FilmFile& filmFile, const OldFileKeeper& keepOld = {});
FileContents WriteFilmSave(const FilmTable& table, FilmFile& filmFile);
void PutFilmSaveInPlace(FilmFile& filmFile);
void FinishFilmSave(const FilmTable& table, FilmFile& filmFile);

}  // namespace videoklub
