// Loading and saving the two data files, timed beside plain reads and writes of the same bytes
// on the same disk, with the peak memory each of them needs.
//
// The member file is the largest register the program can hold: 32,767 members (the most
// CountMembers counts), 2590 bytes each, about 85 MB. The film file is the full table of 30
// records. Both live in a fresh directory under the system's temporary directory (TMPDIR),
// which is also the current directory, since the loads and saves reach their files there.
//
// What is compared with what:
// - LoadMembers / LoadFilms against PlainRead: open the file read-write, as the load does, read()
//   all of it into a buffer of the file's size, close. The load has to put the data into memory
//   it has not touched before (new list nodes), so the main comparison reads into a freshly
//   allocated buffer (PlainReadMembers/fresh_buffer:1); PlainReadMembers/fresh_buffer:0 reads
//   into a buffer already in memory, the lower bound. The film table is small enough to stay in
//   memory, so LoadFilms and PlainReadFilms both read into memory in use.
// - SaveMembers / SaveFilms against PlainWrite: the same bytes from one buffer, written with the
//   policy the save uses: a new temporary file beside the target, write(), fsync, close, rename
//   over the previous file, fsync of the directory.
// - Counters from a separate process run of the same operation (this program started again with
//   --peak in the same directory): peak_bytes is how far the process's peak resident memory
//   (VmHWM) rose above what it held before the data was in memory (for a save: before the list
//   or table was loaded), peak_over_file that rise over the file's size; own_bytes is the part
//   the operation itself caused (for a save: beyond the loaded list or table). The kernel keeps
//   VmHWM in steps of up to 64 KiB, too coarse for the 10 KB film file, so resident_bytes and
//   resident_over_file give the rise of the resident memory from before to after, counted page
//   by page (smaps_rollup); the loads and saves free nothing on the way, so for them it is the
//   peak as well.
#include <benchmark/benchmark.h>
#include <fcntl.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <functional>
#include <limits>
#include <map>
#include <memory>
#include <sstream>
#include <string>
#include <string_view>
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
constexpr std::size_t FilmFileBytes = FilmRecordSize * FilmTableSize;
// The file the plain writes replace, beside the data files.
constexpr const char* PlainTargetName = "Plain.dat";
constexpr const char* PlainTemporaryName = ".Plain.dat.tmp";
constexpr long BytesPerKilobyte = 1024;

[[noreturn]] void Die(const std::string& what) {
    std::perror(what.c_str());
    std::exit(EXIT_FAILURE);
}

// --- The data ---------------------------------------------------------------------------

// A register of MemberCount members; every third one has three cassettes out.
void FillMembers(MemberList& list) {
    bench::FillFullRegister(list);
}

void FillFilms(FilmTable& table) {
    bench::FillFullTable(table);
}

// --- Plain I/O ----------------------------------------------------------------------------

// open (read-write, as the load does), read() until the buffer is full or the file ends, close.
std::size_t PlainRead(const char* name, std::uint8_t* buffer, std::size_t size) {
    const int fd = ::open(name, O_RDWR | O_CLOEXEC);
    if (fd < 0) {
        Die(name);
    }
    std::size_t got = 0;
    while (got < size) {
        const ssize_t n = ::read(fd, buffer + got, size - got);
        if (n < 0) {
            Die("read");
        }
        if (n == 0) {
            break;
        }
        got += static_cast<std::size_t>(n);
    }
    ::close(fd);
    return got;
}

// The save's policy without the records: a new temporary file, write() of the whole buffer,
// fsync, close, rename over the previous file, fsync of the directory.
void PlainWrite(const std::uint8_t* bytes, std::size_t size) {
    const int fd = ::open(PlainTemporaryName, O_RDWR | O_CREAT | O_EXCL | O_CLOEXEC, 0666);
    if (fd < 0) {
        Die(PlainTemporaryName);
    }
    std::size_t put = 0;
    while (put < size) {
        const ssize_t n = ::write(fd, bytes + put, size - put);
        if (n <= 0) {
            Die("write");
        }
        put += static_cast<std::size_t>(n);
    }
    if (::fsync(fd) != 0 || ::close(fd) != 0) {
        Die("fsync");
    }
    if (::rename(PlainTemporaryName, PlainTargetName) != 0) {
        Die("rename");
    }
    const int directory = ::open(".", O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (directory < 0 || ::fsync(directory) != 0) {
        Die("fsync .");
    }
    ::close(directory);
}

// A buffer of the given size that has not been touched yet, as fresh list nodes are.
std::unique_ptr<std::uint8_t[]> UntouchedBuffer(std::size_t size) {
    return std::make_unique_for_overwrite<std::uint8_t[]>(size);
}

// The file in a buffer of its own.
std::unique_ptr<std::uint8_t[]> ReadIntoNewBuffer(std::string_view name, std::size_t size) {
    auto buffer = UntouchedBuffer(size);
    PlainRead(std::string(name).c_str(), buffer.get(), size);
    return buffer;
}

// --- Peak memory, measured in a process of its own ------------------------------------------

// A field of a /proc/self file in bytes: VmRSS (resident memory now) and VmHWM (its peak) of
// "status", which the kernel keeps in steps of up to 64 KiB; Rss of "smaps_rollup", counted
// page by page.
long ProcBytes(const char* file, const char* field) {
    std::ifstream status(std::string("/proc/self/") + file);
    const std::string key = std::string(field) + ":";
    std::string line;
    while (std::getline(status, line)) {
        if (line.rfind(key, 0) == 0) {
            return std::atol(line.c_str() + key.size()) * BytesPerKilobyte;
        }
    }
    Die(field);
}

long ResidentBytes() {
    return ProcBytes("status", "VmRSS");
}
long PeakBytes() {
    return ProcBytes("status", "VmHWM");
}
long ExactResidentBytes() {
    return ProcBytes("smaps_rollup", "Rss");
}

// Lets the peak (VmHWM) start again from the resident memory of now.
void ResetPeak() {
    std::ofstream clearRefs("/proc/self/clear_refs");
    clearRefs << "5";
    if (!clearRefs.flush()) {
        Die("clear_refs");
    }
}

struct Peak {
    long peakBytes = 0;      // the rise of the peak over the resident memory before the data
    long ownBytes = 0;       // the part of it that the operation itself caused
    long residentBytes = 0;  // the exact rise of the resident memory, from before to after
};

// What a peak-memory run works on.
struct PeakObjects {
    FilmTable table{};
    FilmFile filmFile;
    MemberList list;
    MemberFile memberFile;
    std::unique_ptr<std::uint8_t[]> buffer;
};

// An operation of a peak-memory run: `prepare` puts the data it works on into memory (a save's
// loaded records, a plain write's bytes), `run` is the operation itself.
struct PeakRun {
    std::function<void()> prepare = [] {};
    std::function<void()> run;
};

PeakRun PeakRunOf(const std::string& operation, PeakObjects& on) {
    if (operation == "LoadMembers") {
        return {.run = [&on] { LoadMembers(on.list, on.memberFile); }};
    }
    if (operation == "SaveMembers") {
        return {[&on] { LoadMembers(on.list, on.memberFile); },
                [&on] { SaveMembers(on.list, on.memberFile); }};
    }
    if (operation == "LoadFilms") {
        return {.run = [&on] { LoadFilms(on.table, on.filmFile); }};
    }
    if (operation == "SaveFilms") {
        return {[&on] { LoadFilms(on.table, on.filmFile); },
                [&on] { SaveFilms(on.table, on.filmFile); }};
    }
    const bool members = operation.ends_with("Members");
    const std::string_view name = members ? MemberFileName : FilmFileName;
    const std::size_t size = members ? MemberFileBytes : FilmFileBytes;
    if (operation.starts_with("PlainRead")) {
        return {.run = [&on, name, size] { on.buffer = ReadIntoNewBuffer(name, size); }};
    }
    if (operation.starts_with("PlainWrite")) {
        return {[&on, name, size] { on.buffer = ReadIntoNewBuffer(name, size); },
                [&on, size] { PlainWrite(on.buffer.get(), size); }};
    }
    return {};
}

// Runs one operation in this process, which does nothing else, and prints its Peak.
int MeasurePeak(const std::string& operation) {
    if (operation.ends_with("Films")) {
        // At 10 KB the first use of the code and of the library calls would show, so the
        // operation runs once on objects of its own beforehand.
        PeakObjects scratch;
        const PeakRun warmUp = PeakRunOf(operation, scratch);
        if (warmUp.run) {
            warmUp.prepare();
            warmUp.run();
        }
    }
    // Reading the figures takes memory of its own the first time.
    benchmark::DoNotOptimize(ResidentBytes() + PeakBytes() + ExactResidentBytes());
    PeakObjects objects;
    const PeakRun measured = PeakRunOf(operation, objects);
    if (!measured.run) {
        std::fprintf(stderr, "unknown operation %s\n", operation.c_str());
        return EXIT_FAILURE;
    }
    ResetPeak();
    const long before = ResidentBytes();
    const long exactBefore = ExactResidentBytes();
    measured.prepare();
    const long beforeOwn = ResidentBytes();
    ResetPeak();
    measured.run();
    const long peak = PeakBytes();
    const long exactAfter = ExactResidentBytes();
    std::printf("%ld %ld %ld\n", peak - before, peak - beforeOwn, exactAfter - exactBefore);
    return EXIT_SUCCESS;
}

// Starts this program again to measure an operation's Peak in the current directory.
Peak PeakOf(const std::string& operation) {
    static std::map<std::string, Peak> measured;
    if (const auto found = measured.find(operation); found != measured.end()) {
        return found->second;
    }
    int ends[2];
    if (::pipe(ends) != 0) {
        Die("pipe");
    }
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_adddup2(&actions, ends[1], STDOUT_FILENO);
    posix_spawn_file_actions_addclose(&actions, ends[0]);
    std::string program = "/proc/self/exe";
    std::string flag = "--peak";
    std::string name = operation;
    char* arguments[] = {program.data(), flag.data(), name.data(), nullptr};
    pid_t child = 0;
    if (posix_spawn(&child, program.c_str(), &actions, nullptr, arguments, environ) != 0) {
        Die("posix_spawn");
    }
    posix_spawn_file_actions_destroy(&actions);
    ::close(ends[1]);
    std::string output;
    char chunk[256];
    ssize_t n = 0;
    while ((n = ::read(ends[0], chunk, sizeof chunk)) > 0) {
        output.append(chunk, static_cast<std::size_t>(n));
    }
    ::close(ends[0]);
    int status = 0;
    ::waitpid(child, &status, 0);
    Peak peak;
    std::istringstream(output) >> peak.peakBytes >> peak.ownBytes >> peak.residentBytes;
    if (!WIFEXITED(status) || WEXITSTATUS(status) != 0) {
        std::fprintf(stderr, "peak measurement of %s failed\n", operation.c_str());
        std::exit(EXIT_FAILURE);
    }
    measured[operation] = peak;
    return peak;
}

void ReportPeak(benchmark::State& state, const std::string& operation, std::size_t fileBytes) {
    const Peak peak = PeakOf(operation);
    state.counters["peak_bytes"] = static_cast<double>(peak.peakBytes);
    state.counters["own_bytes"] = static_cast<double>(peak.ownBytes);
    state.counters["resident_bytes"] = static_cast<double>(peak.residentBytes);
    state.counters["peak_over_file"] =
        static_cast<double>(peak.peakBytes) / static_cast<double>(fileBytes);
    state.counters["resident_over_file"] =
        static_cast<double>(peak.residentBytes) / static_cast<double>(fileBytes);
    state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * fileBytes));
}

// --- The benchmarks --------------------------------------------------------------------------

void BM_LoadMembers(benchmark::State& state) {
    MemberList list;
    MemberFile file;
    for (auto _ : state) {
        LoadMembers(list, file);
        state.PauseTiming();
        // The program loads into an empty list; releasing the nodes is not part of a load.
        ClearMembers(list);
        state.ResumeTiming();
    }
    ReportPeak(state, "LoadMembers", MemberFileBytes);
}

// Argument 1: read into a fresh buffer each time (like with like); 0: into one buffer already
// in memory.
void BM_PlainReadMembers(benchmark::State& state) {
    const bool fresh = state.range(0) == 1;
    auto reused = UntouchedBuffer(MemberFileBytes);
    std::memset(reused.get(), 0, MemberFileBytes);
    for (auto _ : state) {
        std::unique_ptr<std::uint8_t[]> buffer = fresh ? UntouchedBuffer(MemberFileBytes) : nullptr;
        std::uint8_t* into = fresh ? buffer.get() : reused.get();
        benchmark::DoNotOptimize(PlainRead(MemberFileName.data(), into, MemberFileBytes));
        benchmark::ClobberMemory();
        state.PauseTiming();
        buffer.reset();
        state.ResumeTiming();
    }
    ReportPeak(state, "PlainReadMembers", MemberFileBytes);
}

void BM_SaveMembers(benchmark::State& state) {
    MemberList list;
    MemberFile file;
    LoadMembers(list, file);
    for (auto _ : state) {
        SaveMembers(list, file);
    }
    ReportPeak(state, "SaveMembers", MemberFileBytes);
}

void BM_PlainWriteMembers(benchmark::State& state) {
    const auto bytes = ReadIntoNewBuffer(MemberFileName, MemberFileBytes);
    for (auto _ : state) {
        PlainWrite(bytes.get(), MemberFileBytes);
    }
    ReportPeak(state, "PlainWriteMembers", MemberFileBytes);
}

void BM_LoadFilms(benchmark::State& state) {
    FilmFile filmFile;
    FilmTable table{};
    for (auto _ : state) {
        LoadFilms(table, filmFile);
        benchmark::DoNotOptimize(table.data());
    }
    ReportPeak(state, "LoadFilms", FilmFileBytes);
}

void BM_PlainReadFilms(benchmark::State& state) {
    std::vector<std::uint8_t> buffer(FilmFileBytes);
    for (auto _ : state) {
        benchmark::DoNotOptimize(PlainRead(FilmFileName.data(), buffer.data(), buffer.size()));
        benchmark::ClobberMemory();
    }
    ReportPeak(state, "PlainReadFilms", FilmFileBytes);
}

void BM_SaveFilms(benchmark::State& state) {
    FilmTable table{};
    FilmFile filmFile;
    LoadFilms(table, filmFile);
    for (auto _ : state) {
        SaveFilms(table, filmFile);
    }
    ReportPeak(state, "SaveFilms", FilmFileBytes);
}

void BM_PlainWriteFilms(benchmark::State& state) {
    const auto bytes = ReadIntoNewBuffer(FilmFileName, FilmFileBytes);
    for (auto _ : state) {
        PlainWrite(bytes.get(), FilmFileBytes);
    }
    ReportPeak(state, "PlainWriteFilms", FilmFileBytes);
}

BENCHMARK(BM_LoadMembers)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(BM_PlainReadMembers)
    ->ArgName("fresh_buffer")
    ->Arg(1)
    ->Arg(0)
    ->Unit(benchmark::kMillisecond)
    ->UseRealTime();
BENCHMARK(BM_SaveMembers)->Unit(benchmark::kMillisecond)->UseRealTime()->MinTime(2.0);
BENCHMARK(BM_PlainWriteMembers)->Unit(benchmark::kMillisecond)->UseRealTime()->MinTime(2.0);
BENCHMARK(BM_LoadFilms)->Unit(benchmark::kMicrosecond)->UseRealTime();
BENCHMARK(BM_PlainReadFilms)->Unit(benchmark::kMicrosecond)->UseRealTime();
BENCHMARK(BM_SaveFilms)->Unit(benchmark::kMicrosecond)->UseRealTime();
BENCHMARK(BM_PlainWriteFilms)->Unit(benchmark::kMicrosecond)->UseRealTime();

// A fresh directory under the temporary directory, made current while the benchmarks run and
// removed afterwards, with both data files written by the program's own saves.
class BenchDirectory {
  public:
    BenchDirectory() : previous_(std::filesystem::current_path()) {
        std::string pattern =
            (std::filesystem::temp_directory_path() / "videoklub-bench-XXXXXX").string();
        if (::mkdtemp(pattern.data()) == nullptr) {
            Die("mkdtemp");
        }
        path_ = pattern;
        std::filesystem::current_path(path_);
        {
            MemberList list;
            FillMembers(list);
            MemberFile file;
            SaveMembers(list, file);
        }
        FilmTable table{};
        FillFilms(table);
        FilmFile filmFile;
        SaveFilms(table, filmFile);
    }
    ~BenchDirectory() {
        std::filesystem::current_path(previous_);
        std::error_code ignored;
        std::filesystem::remove_all(path_, ignored);
    }
    BenchDirectory(const BenchDirectory&) = delete;
    BenchDirectory& operator=(const BenchDirectory&) = delete;

    const std::string& Path() const { return path_; }

  private:
    std::filesystem::path previous_;
    std::string path_;
};

}  // namespace
}  // namespace videoklub

int main(int argc, char** argv) {
    // The peak-memory run: this program started again in the benchmarks' directory.
    if (argc == 3 && std::strcmp(argv[1], "--peak") == 0) {
        return videoklub::MeasurePeak(argv[2]);
    }
    // The benchmarks run in a directory of their own, so a report file named relative to the
    // directory this program was started in is named in full beforehand.
    const std::string outFlag = "--benchmark_out=";
    std::vector<std::string> fullArguments(argv, argv + argc);
    std::vector<char*> arguments;
    for (std::string& argument : fullArguments) {
        if (argument.starts_with(outFlag) && argument.size() > outFlag.size() &&
            argument[outFlag.size()] != '/') {
            argument =
                outFlag + std::filesystem::absolute(argument.substr(outFlag.size())).string();
        }
        arguments.push_back(argument.data());
    }
    arguments.push_back(nullptr);
    argv = arguments.data();
    benchmark::Initialize(&argc, argv);
    if (benchmark::ReportUnrecognizedArguments(argc, argv)) {
        return EXIT_FAILURE;
    }
    const videoklub::BenchDirectory directory;
    benchmark::AddCustomContext("data_directory", directory.Path());
    benchmark::AddCustomContext("member_file_bytes", std::to_string(videoklub::MemberFileBytes));
    benchmark::AddCustomContext("film_file_bytes", std::to_string(videoklub::FilmFileBytes));
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return EXIT_SUCCESS;
}
