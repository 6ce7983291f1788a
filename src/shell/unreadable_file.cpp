#include "shell/unreadable_file.h"

#include <new>

#include "base/messages.h"
#include "base/stops.h"
#include "storage/record_file.h"

namespace videoklub {
namespace {

const char* Why(int status) {
    switch (status) {
        case FileNotFoundError:
            return Translated("there is no such file");
        case PathNotFoundError:
            return Translated("there is no such folder");
        case TooManyOpenFilesError:
            return Translated("too many open files");
        case AccessDeniedError:
            return Translated("access denied, or not an ordinary file");
        case NotEnoughMemoryError:
        case HeapStopNumber:
            return Translated("not enough memory");
        case ShortReadError:
            return Translated("it ends inside a record");
        default:
            return status >= WriteProtectedError ? Translated("a device failure")
                                                 : Translated("it cannot be read");
    }
}

}  // namespace

bool LoadedOrReported(const std::function<void()>& load, const std::string& path,
                      std::ostream& reportOut, std::ostream& error, int& status) {
    std::string report;
    try {
        // A lack of memory in the reading is reported below, with its line in plain words.
        const AllocationMayFail reportedBelow;
        load();
        return true;
    } catch (ProgramStop& stop) {
        report = std::move(stop.report);
        status = stop.status;
    } catch (const std::bad_alloc&) {
        // Memory that ran out anywhere else ends the reading as the heap stop does.
        ReleaseHeapReserve();
        report = RuntimeErrorReport(HeapStopNumber, HeapExhaustedElsewhere);
        status = HeapStopNumber;
    }
    reportOut << report << '\n';
    reportOut.flush();
    // TRANSLATORS: the data file's path, and why it cannot be read.
    error << "videoklub: " << Filled(Translated("cannot read %s: %s"), {path, Why(status)}) << '\n';
    error.flush();
    return false;
}

}  // namespace videoklub
