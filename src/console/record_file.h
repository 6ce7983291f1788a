// A file of fixed-size records in the current directory, the one layer under both data files.
// Every failed step ends the program through the I/O-error stop with the error number of that
// step and a code location that names it; callers never see a failure.
#pragma once

#include <cstddef>
#include <cstdint>
#include <span>
#include <string>

namespace videoklub {

class RecordFile {
public:
    // fileId names the file in the code location of a report line.
    RecordFile(std::size_t recordSize, std::uint16_t fileId);
    ~RecordFile();  // an unfinished save is abandoned: its temporary file is removed
    RecordFile(const RecordFile&) = delete;
    RecordFile& operator=(const RecordFile&) = delete;

    // Associates the handle with a file name (relative to the current directory).
    void Bind(std::string name);
    // Opens the existing file in read-write mode, positioned at its start.
    void OpenForReading();
    // Starts writing the file anew. The previous file stays untouched until Close puts the
    // new one in its place.
    void Create();
    // True when the position is at or past the file's length.
    bool AtEnd();
    // Reads the next record; fewer bytes than a record left ends the program with 100.
    void Read(std::span<std::uint8_t> record);
    // Writes a record at the end; an incomplete write ends the program with 101.
    void Write(std::span<const std::uint8_t> record);
    // Closes the file; after Create, the new contents are flushed to the disk and put in the
    // old file's place.
    void Close();

    std::size_t RecordSize() const { return recordSize_; }
    const std::string& Name() const { return name_; }

private:
    std::size_t recordSize_;
    std::uint16_t fileId_;
    std::string name_;
    int fd_ = -1;
    bool writing_ = false;
    std::string temporaryName_;
};

}  // namespace videoklub
