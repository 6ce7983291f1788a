#include "films/film_file.h"

#include <algorithm>
#include <array>
#include <cstdint>
#include <utility>

#include "films/film_file_format.h"
#include "storage/data_file_names.h"
#include "storage/field_codec.h"

namespace videoklub {
namespace {

using FilmFileRecord = std::array<std::uint8_t, FilmRecordSize>;

// Each string is handed over from its length byte, with the width of the characters behind it: the
// actors take bytes 41 to 81, and the genre follows at 82.
void StoreRecord(std::span<const std::uint8_t, FilmRecordSize> record, Film& film) {
    SetFilmTitle(film, DecodeString(&record[FilmTitleLengthOffset], FilmTitleWidth));
    SetFilmActors(film, DecodeString(&record[FilmActorsLengthOffset], FilmActorsWidth));
    SetFilmGenre(film, static_cast<char>(record[FilmGenreOffset]));
    SetFilmStatus(film, static_cast<char>(record[FilmStatusOffset]));
    SetFilmCatalogueNumber(
        film, DecodeString(&record[FilmCatalogueNumberLengthOffset], FilmCatalogueNumberWidth));
}

void FillRecord(const Film& film, std::span<std::uint8_t, FilmRecordSize> record) {
    EncodeString(&record[FilmTitleLengthOffset], FilmTitleWidth, GetFilmTitle(film).View());
    EncodeString(&record[FilmActorsLengthOffset], FilmActorsWidth, GetFilmActors(film).View());
    // The casts keep the bit pattern, so a byte above 127 survives a load and a save even where
    // char is signed.
    record[FilmGenreOffset] = static_cast<std::uint8_t>(GetFilmGenre(film));
    record[FilmStatusOffset] = static_cast<std::uint8_t>(GetFilmStatus(film));
    EncodeString(&record[FilmCatalogueNumberLengthOffset], FilmCatalogueNumberWidth,
                 GetFilmCatalogueNumber(film).View());
}

}  // namespace

FilmFile::FilmFile(std::string folder, FileAccess access)
    : folder_(std::move(folder)),
      records_(FilmRecordSize, FilmFileId, access),
      claim_(FilmFileId) {}

std::string FilmFile::FileName() const {
    // After a load the folder is not searched again, so a similarly named file that appears later
    // cannot redirect the save.
    if (!loadedName_.empty()) {
        return loadedName_;
    }
    return FindNameIgnoringCase(PathInFolder(folder_, FilmFileName));
}

void ClaimFilmFile(FilmFile& filmFile) {
    filmFile.claim_.Take(filmFile.FileName());
}

namespace {

// Loads the named film file through the handle; false for a record cut short, which ends the
// load instead of the program unless cutRecordStops.
bool LoadFilmRecords(FilmTable& table, RecordFile& file, const std::string& name, FileClaim& claim,
                     std::string& loadedName, bool cutRecordStops) {
    file.Bind(name, &claim);
    file.OpenForReading();
    loadedName = name;
    FilmFileRecord record{};
    bool whole = true;
    // The records behind the 30th are read through to the file's end and kept nowhere: no
    // program writes a film file that ends inside a record, and a save that writes the file in
    // place leaves it one byte longer than its records until it is whole, so a file cut in that
    // save ends inside a record behind the 30th and is refused as a record cut within the first
    // 30 is. The bytes read give the program's load its identity of the whole file too.
    for (std::size_t slot = 0; whole && !file.AtEnd(); ++slot) {
        if (cutRecordStops) {
            file.Read(record);
        } else {
            whole = file.ReadWhole(record);
        }
        if (whole && slot < FilmTableSize) {
            StoreRecord(record, table[slot]);
        }
    }
    file.Close();
    return whole;
}

}  // namespace

void LoadFilms(FilmTable& table, FilmFile& filmFile) {
    LoadFilmRecords(table, filmFile.records_, filmFile.FileName(), filmFile.claim_,
                    filmFile.loadedName_, true);
}

bool LoadFilmsAsFound(FilmTable& table, FilmFile& filmFile) {
    return LoadFilmRecords(table, filmFile.records_, filmFile.FileName(), filmFile.claim_,
                           filmFile.loadedName_, false);
}

void SaveFilms(const FilmTable& table, FilmFile& filmFile, const OldFileKeeper& keepOld) {
    PrepareFilmSave(filmFile, keepOld);
    FinishFilmSave(table, filmFile);
}

void PrepareFilmSave(FilmFile& filmFile, const OldFileKeeper& keepOld) {
    RecordFile& file = filmFile.records_;
    file.Bind(filmFile.FileName(), &filmFile.claim_);
    // The size is 30 * 340 = 10200 bytes, the same amount that FinishFilmSave writes.
    file.Create(std::uint64_t{FilmTableSize} * FilmRecordSize, keepOld);
}

FileContents WriteFilmSave(const FilmTable& table, FilmFile& filmFile) {
    RecordFile& file = filmFile.records_;
    for (const Film& film : table) {
        FilmFileRecord record;
        EncodeFilmRecord(film, record);
        file.Write(record);
    }
    file.MakeWhole();
    return file.WrittenContents();
}

void PutFilmSaveInPlace(FilmFile& filmFile) {
    filmFile.records_.Close();
}

void FinishFilmSave(const FilmTable& table, FilmFile& filmFile) {
    WriteFilmSave(table, filmFile);
    PutFilmSaveInPlace(filmFile);
}

void EncodeFilmRecord(const Film& film, std::span<std::uint8_t, FilmRecordSize> record) {
    // Each record starts from zero bytes, so nothing stands behind a string's length.
    std::fill(record.begin(), record.end(), std::uint8_t{0});
    FillRecord(film, record);
}

void DecodeFilmRecord(std::span<const std::uint8_t, FilmRecordSize> record, Film& film) {
    StoreRecord(record, film);
}

FileContents FilmSaveContents(const FilmTable& table) {
    ContentHash sum;
    for (const Film& film : table) {
        FilmFileRecord record;
        EncodeFilmRecord(film, record);
        sum.Add(record);
    }
    return {std::uint64_t{FilmTableSize} * FilmRecordSize, sum.Value()};
}

}  // namespace videoklub
