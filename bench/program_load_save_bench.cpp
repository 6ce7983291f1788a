// The whole program's start and end of work on a full register, beside a streaming safe replace
// of the same two files in the same folder, both as processes of their own, taken in pairs.
//
//   program_load_save_bench [--runs=N] [--program=[NAME=]PATH ...] [--raw=FILE]
//   program_load_save_bench --make-club=FOLDER
//
// The data folder (under TMPDIR) holds a member file of 32,767 members (84.9 MB) and a full
// film file, both written by the program's own saves.
// - program: build/videoklub (or each --program named) started in the folder with the key 3
//   typed ahead on its input: it loads both files, ends the work at once, saves both and exits.
// - safe replace: this program started again with --baseline in the folder: for each data file
//   it reads the file in pieces of 1 MiB and writes each piece to a copy beside it, flushes the
//   copy, renames it over the original and flushes the folder, which is what any program that
//   keeps the previous file safe has to do with these bytes.
// A round runs each program once, each followed or preceded by a safe replace (the order
// alternating from round to round, the programs' order turning), after one round not counted
// that warms the caches. The table gives, for each program, the median and the worst run of it
// and of the safe replaces paired with it, and their ratios; the worst runs are set against each
// other, as a slow run of the program is what an operator sees. --raw writes every run.
//
// --make-club=FOLDER only writes the full club into FOLDER (which must exist and hold neither
// data file) and ends, for the scripts that measure the program's memory and its system calls
// on the same files.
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
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "films/film_file.h"
#include "films/film_table.h"
#include "full_club.h"
#include "members/member_file.h"
#include "members/member_file_format.h"
#include "members/member_list.h"
#include "storage/data_file_names.h"

extern char** environ;

namespace videoklub {
namespace {

constexpr std::size_t MemberFileBytes = MemberRecordSize * bench::FullRegisterMembers;
constexpr long BytesPerKilobyte = 1024;
constexpr std::size_t PieceBytes = std::size_t{1} << 20;
constexpr int DefaultRuns = 20;

[[noreturn]] void Die(const std::string& what) {
    std::perror(what.c_str());
    std::exit(EXIT_FAILURE);
}

// --- The baseline: a streaming safe replace of each data file ---------------------------------

void SafeReplace(const std::string& name, std::uint8_t* piece) {
    const int in = ::open(name.c_str(), O_RDONLY | O_CLOEXEC);
    struct stat status {};
    if (in < 0 || ::fstat(in, &status) != 0) {
        Die(name);
    }
    const std::string copy = "." + name + ".copy";
    const int out = ::open(copy.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0600);
    if (out < 0) {
        Die(copy);
    }
    for (;;) {
        const ssize_t got = ::read(in, piece, PieceBytes);
        if (got < 0) {
            Die("read");
        }
        if (got == 0) {
            break;
        }
        for (ssize_t put = 0; put < got;) {
            const ssize_t n = ::write(out, piece + put, static_cast<std::size_t>(got - put));
            if (n <= 0) {
                Die("write");
            }
            put += n;
        }
    }
    ::close(in);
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
    const auto piece = std::make_unique_for_overwrite<std::uint8_t[]>(PieceBytes);
    SafeReplace(std::string(FilmFileName), piece.get());
    SafeReplace(std::string(MemberFileName), piece.get());
    return EXIT_SUCCESS;
}

// --- Running a process in the data folder -----------------------------------------------------

struct Run {
    double seconds = 0;
    double systemSeconds = 0;
    long peakBytes = 0;
    long minorFaults = 0;
    // The kernel's direct compactions (processes that had to wait while the kernel moved pages
    // to make a huge page) during the run, of every process on the machine: /proc/vmstat's
    // compact_stall before and after.
    long compactionStalls = 0;
};

// A counter of /proc/vmstat, or 0 where it cannot be read.
long VmCounter(std::string_view name) {
    std::FILE* in = std::fopen("/proc/vmstat", "r");
    if (in == nullptr) {
        return 0;
    }
    char key[64];
    long value = 0;
    long found = 0;
    while (std::fscanf(in, "%63s %ld", key, &value) == 2) {
        if (name == key) {
            found = value;
            break;
        }
    }
    std::fclose(in);
    return found;
}

double Seconds(const timeval& time) {
    constexpr double MicrosecondsPerSecond = 1e6;
    return static_cast<double>(time.tv_sec) +
           static_cast<double>(time.tv_usec) / MicrosecondsPerSecond;
}

// Starts the command in the folder with the file as its input and its output thrown away;
// returns its wall time, system time, peak resident memory and page faults.
Run RunProcess(const std::string& path, const std::vector<std::string>& arguments,
               const std::string& folder, const std::string& input) {
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_addopen(&actions, STDIN_FILENO, input.c_str(), O_RDONLY, 0);
    posix_spawn_file_actions_addopen(&actions, STDOUT_FILENO, "/dev/null", O_WRONLY, 0);
    posix_spawn_file_actions_addchdir_np(&actions, folder.c_str());
    std::vector<std::string> words = {path};
    words.insert(words.end(), arguments.begin(), arguments.end());
    std::vector<char*> argv;
    for (std::string& word : words) {
        argv.push_back(word.data());
    }
    argv.push_back(nullptr);
    const long stallsBefore = VmCounter("compact_stall");
    const auto began = std::chrono::steady_clock::now();
    pid_t child = 0;
    if (posix_spawn(&child, path.c_str(), &actions, nullptr, argv.data(), environ) != 0) {
        Die("posix_spawn " + path);
    }
    int status = 0;
    rusage usage{};
    if (::wait4(child, &status, 0, &usage) != child) {
        Die("wait4");
    }
    const auto ended = std::chrono::steady_clock::now();
    posix_spawn_file_actions_destroy(&actions);
    if (!WIFEXITED(status) || WEXITSTATUS(status) != 0) {
        std::fprintf(stderr, "%s ended with status %d\n", path.c_str(), status);
        std::exit(EXIT_FAILURE);
    }
    return {std::chrono::duration<double>(ended - began).count(), Seconds(usage.ru_stime),
            usage.ru_maxrss * BytesPerKilobyte, usage.ru_minflt,
            VmCounter("compact_stall") - stallsBefore};
}

// --- The data folder ------------------------------------------------------------------------

// A register of 32,767 members, every third with three cassettes out, and 30 films.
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

// --- Measuring and the table ------------------------------------------------------------------

struct Program {
    std::string name;
    std::string path;
    std::vector<Run> runs;
    std::vector<Run> replaces;  // the safe replace paired with each run
};

double Median(std::vector<double> values) {
    std::sort(values.begin(), values.end());
    const std::size_t n = values.size();
    return n == 0 ? 0 : n % 2 == 1 ? values[n / 2] : (values[n / 2 - 1] + values[n / 2]) / 2;
}

template <typename Field>
std::vector<double> Column(const std::vector<Run>& runs, Field field) {
    std::vector<double> values;
    for (const Run& run : runs) {
        values.push_back(static_cast<double>(run.*field));
    }
    return values;
}

double Worst(const std::vector<double>& values) {
    return values.empty() ? 0 : *std::max_element(values.begin(), values.end());
}

void MeasurePair(Program& program, bool programFirst, const DataFolder& data, bool counted) {
    const std::string self = "/proc/self/exe";
    Run ours;
    Run theirs;
    if (programFirst) {
        ours = RunProcess(program.path, {}, data.Path(), data.Keys());
        theirs = RunProcess(self, {"--baseline"}, data.Path(), data.Keys());
    } else {
        theirs = RunProcess(self, {"--baseline"}, data.Path(), data.Keys());
        ours = RunProcess(program.path, {}, data.Path(), data.Keys());
    }
    if (counted) {
        program.runs.push_back(ours);
        program.replaces.push_back(theirs);
    }
}

void PrintTable(const std::vector<Program>& programs, int runs) {
    constexpr double Milliseconds = 1000;
    std::printf("%d paired runs each; member file %zu bytes; data folder under %s\n\n", runs,
                MemberFileBytes, std::filesystem::temp_directory_path().c_str());
    std::printf("%-12s %10s %10s %10s %10s %8s %8s %9s\n", "program", "median ms", "worst ms",
                "safe med", "safe worst", "median x", "worst x", "peak/file");
    for (const Program& program : programs) {
        const auto ours = Column(program.runs, &Run::seconds);
        const auto theirs = Column(program.replaces, &Run::seconds);
        const double peak = Worst(Column(program.runs, &Run::peakBytes));
        std::printf("%-12s %10.1f %10.1f %10.1f %10.1f %7.2fx %7.2fx %8.3fx\n",
                    program.name.c_str(), Median(ours) * Milliseconds, Worst(ours) * Milliseconds,
                    Median(theirs) * Milliseconds, Worst(theirs) * Milliseconds,
                    Median(ours) / Median(theirs), Worst(ours) / Worst(theirs),
                    peak / static_cast<double>(MemberFileBytes));
    }
    std::printf(
        "\nthe program's system time and page faults (median, worst), and the runs during\n"
        "which the kernel compacted memory for a huge page (any process's, compact_stall):\n");
    std::printf("%-12s %10s %10s %12s %12s %10s\n", "program", "sys med ms", "sys worst",
                "faults med", "faults worst", "compacted");
    for (const Program& program : programs) {
        const auto system = Column(program.runs, &Run::systemSeconds);
        const auto faults = Column(program.runs, &Run::minorFaults);
        const auto stalls = Column(program.runs, &Run::compactionStalls);
        const auto compacted =
            std::count_if(stalls.begin(), stalls.end(), [](double stalled) { return stalled > 0; });
        std::printf("%-12s %10.1f %10.1f %12.0f %12.0f %5td of %zu\n", program.name.c_str(),
                    Median(system) * Milliseconds, Worst(system) * Milliseconds, Median(faults),
                    Worst(faults), compacted, stalls.size());
    }
}

void WriteRaw(const std::vector<Program>& programs, const std::string& file) {
    std::FILE* out = std::fopen(file.c_str(), "w");
    if (out == nullptr) {
        Die(file);
    }
    std::fprintf(out,
                 "program\trun\tseconds\tsystem_seconds\tpeak_bytes\tminor_faults\t"
                 "compaction_stalls\treplace_seconds\treplace_system_seconds\n");
    for (const Program& program : programs) {
        for (std::size_t i = 0; i < program.runs.size(); ++i) {
            const Run& ours = program.runs[i];
            const Run& theirs = program.replaces[i];
            std::fprintf(out, "%s\t%zu\t%.6f\t%.6f\t%ld\t%ld\t%ld\t%.6f\t%.6f\n",
                         program.name.c_str(), i + 1, ours.seconds, ours.systemSeconds,
                         ours.peakBytes, ours.minorFaults, ours.compactionStalls, theirs.seconds,
                         theirs.systemSeconds);
        }
    }
    std::fclose(out);
}

bool TakeOption(std::string_view argument, std::string_view option, std::string& value) {
    if (argument.substr(0, option.size()) != option) {
        return false;
    }
    value = std::string(argument.substr(option.size()));
    return true;
}

int Main(int argc, char** argv) {
    int runs = DefaultRuns;
    std::string raw;
    std::vector<Program> programs;
    for (int i = 1; i < argc; ++i) {
        std::string value;
        if (std::strcmp(argv[i], "--baseline") == 0 && argc == 2) {
            return Baseline();
        }
        if (TakeOption(argv[i], "--make-club=", value)) {
            // Never over a club's data: the folder must not hold either file yet.
            for (const std::string_view name : {FilmFileName, MemberFileName}) {
                if (std::filesystem::exists(std::filesystem::path(value) / name)) {
                    std::fprintf(stderr, "%s already holds %s; nothing was written\n",
                                 value.c_str(), std::string(name).c_str());
                    return EXIT_FAILURE;
                }
            }
            WriteFullClub(value);
            return EXIT_SUCCESS;
        }
        if (TakeOption(argv[i], "--runs=", value)) {
            runs = std::atoi(value.c_str());
            if (runs < 1) {
                std::fprintf(stderr, "--runs needs a positive number\n");
                return EXIT_FAILURE;
            }
        } else if (TakeOption(argv[i], "--raw=", value)) {
            raw = value;
        } else if (TakeOption(argv[i], "--program=", value)) {
            const std::size_t equals = value.find('=');
            std::string name = equals == std::string::npos ? value : value.substr(0, equals);
            std::string path = equals == std::string::npos ? value : value.substr(equals + 1);
            // Named in full, since it is started in the data folder.
            programs.push_back({std::move(name), std::filesystem::absolute(path).string(), {}, {}});
        } else {
            std::fprintf(stderr,
                         "usage: %s [--runs=N] [--program=[NAME=]PATH ...] [--raw=FILE]\n"
                         "       %s --make-club=FOLDER\n",
                         argv[0], argv[0]);
            return EXIT_FAILURE;
        }
    }
    if (programs.empty()) {
        programs.push_back({"videoklub", VIDEOKLUB_PROGRAM, {}, {}});
    }
    const DataFolder data;
    for (int round = 0; round <= runs; ++round) {
        const bool counted = round > 0;
        for (std::size_t k = 0; k < programs.size(); ++k) {
            Program& program = programs[(k + static_cast<std::size_t>(round)) % programs.size()];
            MeasurePair(program, round % 2 == 0, data, counted);
        }
    }
    PrintTable(programs, runs);
    if (!raw.empty()) {
        WriteRaw(programs, raw);
    }
    return EXIT_SUCCESS;
}

}  // namespace
}  // namespace videoklub

int main(int argc, char** argv) {
    return videoklub::Main(argc, argv);
}
