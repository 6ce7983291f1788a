// The whole program's start and end of work on a full register, beside a hand-written safe
// replace of the same bytes, both as processes of their own, taken in turn in one run.
//
// The data folder (under TMPDIR) holds a member file of 32,767 members (84.9 MB) and a full
// film file, both written by the program's own saves.
// - program: build/videoklub (or --program=PATH) started in the folder with the key 3 typed ahead
// on its input: it
//   loads both files, ends the work at once, saves both and exits.
// - baseline: this program started again with --baseline in the folder: for each data file it
//   reads the whole file into fresh memory, writes a copy beside it, flushes the copy, renames
//   it over the original and flushes the folder, which is what any program that keeps the
//   previous file safe has to do with these bytes.
// Each iteration runs both (the order alternating); the time counted is the program's, and the
// counters give the medians of both, their ratio, and each one's peak resident memory (the
// kernel's ru_maxrss of the process) over the member file's size.
#include <benchmark/benchmark.h>
#include <fcntl.h>
#include <spawn.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <limits>
#include <memory>
#include <string>
#include <vector>

#include "films/film.h"
#include "films/film_file.h"
#include "films/film_file_format.h"
#include "films/film_table.h"
#include "full_club.h"
#include "members/member.h"
#include "members/member_file.h"
#include "members/member_file_format.h"
#include "members/member_list.h"
#include "storage/data_file_names.h"

extern char** environ;

namespace videoklub {
namespace {

constexpr int MemberCount = bench::FullRegisterMembers;
constexpr std::size_t MemberFileBytes = MemberRecordSize * MemberCount;
constexpr long BytesPerKilobyte = 1024;

[[noreturn]] void Die(const std::string& what) {
    std::perror(what.c_str());
    std::exit(EXIT_FAILURE);
}

// --- The baseline: a safe replace of each data file ------------------------------------------

void SafeReplace(const std::string& name) {
    const int in = ::open(name.c_str(), O_RDWR | O_CLOEXEC);
    struct stat status {};
    if (in < 0 || ::fstat(in, &status) != 0) {
        Die(name);
    }
    const auto size = static_cast<std::size_t>(status.st_size);
    // Fresh memory, as the program's list nodes are.
    const auto bytes = std::make_unique_for_overwrite<std::uint8_t[]>(size);
    for (std::size_t got = 0; got < size;) {
        const ssize_t n = ::read(in, bytes.get() + got, size - got);
        if (n <= 0) {
            Die("read");
        }
        got += static_cast<std::size_t>(n);
    }
    ::close(in);
    const std::string copy = "." + name + ".copy";
    const int out = ::open(copy.c_str(), O_RDWR | O_CREAT | O_EXCL | O_CLOEXEC, 0600);
    if (out < 0) {
        Die(copy);
    }
    for (std::size_t put = 0; put < size;) {
        const ssize_t n = ::write(out, bytes.get() + put, size - put);
        if (n <= 0) {
            Die("write");
        }
        put += static_cast<std::size_t>(n);
    }
    if (::fsync(out) != 0 || ::fchmod(out, status.st_mode & 07777) != 0 || ::close(out) != 0) {
        Die("fsync");
    }
    if (::rename(copy.c_str(), name.c_str()) != 0) {
        Die("rename");
    }
    const int folder = ::open(".", O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (folder < 0 || ::fsync(folder) != 0) {
        Die("fsync .");
    }
    ::close(folder);
}

int Baseline() {
    SafeReplace(std::string(FilmFileName));
    SafeReplace(std::string(MemberFileName));
    return EXIT_SUCCESS;
}

// --- Running a process in the data folder -----------------------------------------------------

struct Run {
    double seconds = 0;
    long peakBytes = 0;
};

// Starts the program in the folder with the file as its input and its output thrown away;
// returns its wall time and peak resident memory.
Run RunProcess(const std::vector<std::string>& command, const std::string& folder,
               const std::string& input) {
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_addopen(&actions, STDIN_FILENO, input.c_str(), O_RDONLY, 0);
    posix_spawn_file_actions_addopen(&actions, STDOUT_FILENO, "/dev/null", O_WRONLY, 0);
    posix_spawn_file_actions_addchdir_np(&actions, folder.c_str());
    std::vector<std::string> words = command;
    std::vector<char*> arguments;
    for (std::string& word : words) {
        arguments.push_back(word.data());
    }
    arguments.push_back(nullptr);
    const auto began = std::chrono::steady_clock::now();
    pid_t child = 0;
    if (posix_spawn(&child, arguments[0], &actions, nullptr, arguments.data(), environ) != 0) {
        Die("posix_spawn " + command[0]);
    }
    int status = 0;
    rusage usage{};
    if (::wait4(child, &status, 0, &usage) != child) {
        Die("wait4");
    }
    const auto ended = std::chrono::steady_clock::now();
    posix_spawn_file_actions_destroy(&actions);
    if (!WIFEXITED(status) || WEXITSTATUS(status) != 0) {
        std::fprintf(stderr, "%s ended with status %d\n", command[0].c_str(), status);
        std::exit(EXIT_FAILURE);
    }
    return {std::chrono::duration<double>(ended - began).count(),
            usage.ru_maxrss * BytesPerKilobyte};
}

double Median(std::vector<double> values) {
    std::sort(values.begin(), values.end());
    return values.empty() ? 0 : values[values.size() / 2];
}

// --- The data folder ------------------------------------------------------------------------

// A register of MemberCount members, every third with three cassettes out, and 30 films.
void WriteFullClub(const std::string& folder) {
    MemberList list;
    bench::FillFullRegister(list);
    MemberFile memberFile(folder);
    SaveMembers(list, memberFile);
    FilmTable table{};
    bench::FillFullTable(table);
    FilmFile filmFile(folder);
    SaveFilms(table, filmFile);
}

class DataFolder {
  public:
    DataFolder() {
        std::string pattern =
            (std::filesystem::temp_directory_path() / "videoklub-bench-XXXXXX").string();
        if (::mkdtemp(pattern.data()) == nullptr) {
            Die("mkdtemp");
        }
        path_ = pattern;
        // Written by a child, so this process stays small: a process started from it counts
        // this one's resident memory in its own peak (the kernel's ru_maxrss is the larger of
        // the two), which must stay below what is measured.
        const pid_t writer = ::fork();
        if (writer == 0) {
            WriteFullClub(path_);
            ::_exit(0);
        }
        int status = 0;
        if (writer < 0 || ::waitpid(writer, &status, 0) != writer || status != 0) {
            Die("writing the data folder");
        }
        input_ = path_ + ".keys";
        const int fd = ::open(input_.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0600);
        if (fd < 0 || ::write(fd, "3", 1) != 1 || ::close(fd) != 0) {
            Die(input_);
        }
    }
    ~DataFolder() {
        std::error_code ignored;
        std::filesystem::remove_all(path_, ignored);
        std::filesystem::remove(input_, ignored);
    }
    DataFolder(const DataFolder&) = delete;
    DataFolder& operator=(const DataFolder&) = delete;

    const std::string& Path() const { return path_; }
    // A file holding the key 3, the input of the program.
    const std::string& Keys() const { return input_; }

  private:
    std::string path_;
    std::string input_;
};

const DataFolder* folder = nullptr;
// The program measured: build/videoklub, or the one named by --program=PATH.
std::string programPath = VIDEOKLUB_PROGRAM;

void BM_StartAndEndOfWorkOnAFullRegister(benchmark::State& state) {
    const std::vector<std::string> program = {programPath};
    const std::vector<std::string> baseline = {"/proc/self/exe", "--baseline"};
    std::vector<double> programSeconds;
    std::vector<double> baselineSeconds;
    long programPeak = 0;
    long baselinePeak = 0;
    bool programFirst = false;
    for (auto _ : state) {
        programFirst = !programFirst;
        Run ours;
        Run theirs;
        if (programFirst) {
            ours = RunProcess(program, folder->Path(), folder->Keys());
            theirs = RunProcess(baseline, folder->Path(), folder->Keys());
        } else {
            theirs = RunProcess(baseline, folder->Path(), folder->Keys());
            ours = RunProcess(program, folder->Path(), folder->Keys());
        }
        state.SetIterationTime(ours.seconds);
        programSeconds.push_back(ours.seconds);
        baselineSeconds.push_back(theirs.seconds);
        programPeak = std::max(programPeak, ours.peakBytes);
        baselinePeak = std::max(baselinePeak, theirs.peakBytes);
    }
    const double programMedian = Median(programSeconds);
    const double baselineMedian = Median(baselineSeconds);
    state.counters["program_ms"] = programMedian * 1000;
    state.counters["baseline_ms"] = baselineMedian * 1000;
    state.counters["ratio"] = programMedian / baselineMedian;
    state.counters["program_peak_over_file"] =
        static_cast<double>(programPeak) / static_cast<double>(MemberFileBytes);
    state.counters["baseline_peak_over_file"] =
        static_cast<double>(baselinePeak) / static_cast<double>(MemberFileBytes);
}

BENCHMARK(BM_StartAndEndOfWorkOnAFullRegister)
    ->Unit(benchmark::kMillisecond)
    ->UseManualTime()
    ->Iterations(20);

}  // namespace
}  // namespace videoklub

int main(int argc, char** argv) {
    // The baseline's run: this program started again in the data folder.
    if (argc == 2 && std::strcmp(argv[1], "--baseline") == 0) {
        return videoklub::Baseline();
    }
    // --program=PATH measures another build of the program (an older one, say) the same way.
    const std::string programFlag = "--program=";
    for (int i = 1; i < argc; ++i) {
        if (std::strncmp(argv[i], programFlag.c_str(), programFlag.size()) == 0) {
            // Named in full, since it is started in the data folder.
            videoklub::programPath =
                std::filesystem::absolute(argv[i] + programFlag.size()).string();
            std::copy(argv + i + 1, argv + argc + 1, argv + i);
            --argc;
            --i;
        }
    }
    benchmark::Initialize(&argc, argv);
    if (benchmark::ReportUnrecognizedArguments(argc, argv)) {
        return EXIT_FAILURE;
    }
    const videoklub::DataFolder data;
    videoklub::folder = &data;
    benchmark::AddCustomContext("data_folder", data.Path());
    benchmark::AddCustomContext("member_file_bytes", std::to_string(videoklub::MemberFileBytes));
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return EXIT_SUCCESS;
}
