// A data file held for one program for as long as it runs: the file is checked to be an
// ordinary file and an advisory lock keeps a second program from working on the same folder.
// The lock goes with the process, however it ends.
#pragma once

#include <cstdint>
#include <string>

namespace videoklub {

class FileClaim {
  public:
    // fileId names the file in the code location of a report line.
    explicit FileClaim(std::uint16_t fileId);
    ~FileClaim();  // gives the file up
    FileClaim(const FileClaim&) = delete;
    FileClaim& operator=(const FileClaim&) = delete;

    // Claims the file of that name (symbolic links followed). A file that is not an ordinary
    // file (a directory, a FIFO, a device) ends the program with 5 before anything is read
    // from it; a file another program has claimed ends it with 32. Once the file is claimed,
    // the temporary files that saves of ended programs left beside it are removed. A file
    // that is missing or cannot be opened in read-write mode is left unclaimed, for the load
    // to report in its turn; so is one on a file system that keeps no locks.
    void Take(const std::string& name);
    bool Held() const { return fd_ >= 0; }

  private:
    void Release();

    std::uint16_t fileId_;
    int fd_ = -1;
};

}  // namespace videoklub
