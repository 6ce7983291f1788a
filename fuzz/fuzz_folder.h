// A data folder of the fuzz target's own, made once per process and removed at its end: in
// memory (/dev/shm) where the system has it, so the saves' flushes cost nothing, else under the
// temporary directory.
#pragma once

#include <sys/stat.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>
#include <string_view>

namespace videoklub::fuzz {

class FuzzFolder {
  public:
    FuzzFolder() {
        std::error_code error;
        std::filesystem::path base = "/dev/shm";
        if (::access(base.c_str(), W_OK) != 0) {
            base = std::filesystem::temp_directory_path(error);
        }
        std::string pattern = (base / "videoklub-fuzz-XXXXXX").string();
        if (::mkdtemp(pattern.data()) == nullptr) {
            std::perror("mkdtemp");
            std::abort();
        }
        path_ = pattern;
    }
    ~FuzzFolder() {
        std::error_code ignored;
        std::filesystem::remove_all(path_, ignored);
    }
    FuzzFolder(const FuzzFolder&) = delete;
    FuzzFolder& operator=(const FuzzFolder&) = delete;

    const std::string& Path() const { return path_; }
    std::string PathOf(std::string_view name) const { return path_ + "/" + std::string(name); }

    void Write(std::string_view name, std::string_view bytes) const {
        std::ofstream out(PathOf(name), std::ios::binary | std::ios::trunc);
        out.write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
        if (!out.good()) {
            std::abort();
        }
    }
    std::string Read(std::string_view name) const {
        std::ifstream in(PathOf(name), std::ios::binary);
        return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
    }

  private:
    std::string path_;
};

// The folder of this process; one per fuzz target.
inline const FuzzFolder& TheFuzzFolder() {
    static const FuzzFolder folder;
    return folder;
}

// A failed property: the message, then a crash the fuzzer keeps the input of.
[[noreturn]] inline void Fail(const std::string& what) {
    std::fprintf(stderr, "property failed: %s\n", what.c_str());
    std::abort();
}

}  // namespace videoklub::fuzz
