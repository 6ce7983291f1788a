#include "base/messages.h"

#include <libintl.h>
#include <locale.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <array>
#include <cerrno>
#include <clocale>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string_view>
#include <utility>

namespace videoklub {

namespace {

// Where the build puts the catalogues: beside the program, in locale/, and where an install
// puts them, as seen from the folder of the installed program; the install's own full path is
// the last resort when the program cannot tell where it runs from.
#if !defined(VIDEOKLUB_CATALOGUES_FROM_PROGRAM) || !defined(VIDEOKLUB_INSTALLED_CATALOGUES)
#error "the build defines where the message catalogues are installed"
#endif
constexpr const char* BuildCatalogues = "locale";

// The system's error texts the program's messages may carry, as the C library writes them in
// English; each is its own message in the catalogue.
constexpr std::array<std::pair<int, const char*>, 32> SystemErrors = {{
    {EPERM, Untranslated("Operation not permitted")},
    {ENOENT, Untranslated("No such file or directory")},
    {EINTR, Untranslated("Interrupted system call")},
    {EIO, Untranslated("Input/output error")},
    {ENXIO, Untranslated("No such device or address")},
    {EBADF, Untranslated("Bad file descriptor")},
    {EAGAIN, Untranslated("Resource temporarily unavailable")},
    {ENOMEM, Untranslated("Cannot allocate memory")},
    {EACCES, Untranslated("Permission denied")},
    {EBUSY, Untranslated("Device or resource busy")},
    {EEXIST, Untranslated("File exists")},
    {EXDEV, Untranslated("Invalid cross-device link")},
    {ENODEV, Untranslated("No such device")},
    {ENOTDIR, Untranslated("Not a directory")},
    {EISDIR, Untranslated("Is a directory")},
    {EINVAL, Untranslated("Invalid argument")},
    {ENFILE, Untranslated("Too many open files in system")},
    {EMFILE, Untranslated("Too many open files")},
    {ETXTBSY, Untranslated("Text file busy")},
    {EFBIG, Untranslated("File too large")},
    {ENOSPC, Untranslated("No space left on device")},
    {EROFS, Untranslated("Read-only file system")},
    {EMLINK, Untranslated("Too many links")},
    {EPIPE, Untranslated("Broken pipe")},
    {ENAMETOOLONG, Untranslated("File name too long")},
    {ENOLCK, Untranslated("No locks available")},
    {ENOTEMPTY, Untranslated("Directory not empty")},
    {ELOOP, Untranslated("Too many levels of symbolic links")},
    {EOVERFLOW, Untranslated("Value too large for defined data type")},
    {ESTALE, Untranslated("Stale file handle")},
    {EDQUOT, Untranslated("Disk quota exceeded")},
    {ENOTSUP, Untranslated("Operation not supported")},
}};

// The locale the messages follow, as the C library picks it: the first of LC_ALL,
// LC_MESSAGES and LANG that is set and not empty.
std::string_view MessagesLocale() {
    for (const char* variable : {"LC_ALL", "LC_MESSAGES", "LANG"}) {
        const char* value = std::getenv(variable);
        if (value != nullptr && *value != '\0') {
            return value;
        }
    }
    return "";
}

// The C locale in any of its names, whose messages are the code's own English (gettext then
// ignores LANGUAGE too).
bool IsPlainLocale(std::string_view name) {
    return name.empty() || name == "C" || name == "POSIX" || name.starts_with("C.");
}

bool IsFolder(const std::string& path) {
    struct stat status {};
    return ::stat(path.c_str(), &status) == 0 && S_ISDIR(status.st_mode);
}

}  // namespace

std::string CatalogueFolder() {
    std::array<char, 4096> program{};
    const ssize_t length = ::readlink("/proc/self/exe", program.data(), program.size() - 1);
    if (length <= 0 || static_cast<std::size_t>(length) >= program.size() - 1) {
        return VIDEOKLUB_INSTALLED_CATALOGUES;
    }
    std::string folder(program.data(), static_cast<std::size_t>(length));
    folder.erase(folder.rfind('/') + 1);
    // An installed program's folder holds no folder by this name (/usr/bin/locale is the
    // locale program), so only the build folder is taken for it.
    if (IsFolder(folder + BuildCatalogues)) {
        return folder + BuildCatalogues;
    }
    return folder + VIDEOKLUB_CATALOGUES_FROM_PROGRAM;
}

void UseOperatorLanguage() {
    // English needs nothing read: taking a locale maps the machine's locale archive, a few
    // megabytes of address space that a program under a tight memory limit may not have.
    if (IsPlainLocale(MessagesLocale())) {
        return;
    }
    // Only the messages: the character set, the collation and the numbers stay the C library's
    // defaults, which the program's own conversions rely on.
    if (std::setlocale(LC_MESSAGES, "") == nullptr) {
        return;  // a locale this machine lacks: the messages stay in English
    }
    const std::string folder = CatalogueFolder();
    ::bindtextdomain(MessageDomain, folder.c_str());
    // The catalogues are written in plain letters that every character set holds alike.
    ::bind_textdomain_codeset(MessageDomain, "UTF-8");
    // The empty message is the catalogue's header: asking for it reads the catalogue.
    const char* const header = "";
    static_cast<void>(::dgettext(MessageDomain, header));
}

std::string MessageLanguage() {
    const char* const header = "";
    const std::string_view text = ::dgettext(MessageDomain, header);
    constexpr std::string_view Field = "Language: ";
    for (std::size_t at = 0; at < text.size();) {
        const std::size_t end = std::min(text.find('\n', at), text.size());
        const std::string_view line = text.substr(at, end - at);
        if (line.starts_with(Field)) {
            return std::string(line.substr(Field.size()));
        }
        at = end + 1;
    }
    return "";
}

const char* Translated(const char* english) {
    return ::dgettext(MessageDomain, english);
}

const char* TranslatedPlural(const char* singular, const char* plural, unsigned long count) {
    return ::dngettext(MessageDomain, singular, plural, count);
}

std::string Filled(std::string_view text, std::initializer_list<std::string_view> values) {
    std::string filled;
    std::size_t next = 0;
    for (std::size_t at = 0; at < text.size(); ++at) {
        if (text[at] != '%') {
            filled += text[at];
            continue;
        }
        // "%s", or "%N$s" with N from 1.
        std::size_t end = at + 1;
        std::size_t number = 0;
        while (end < text.size() && text[end] >= '0' && text[end] <= '9') {
            number = number * 10 + static_cast<std::size_t>(text[end] - '0');
            ++end;
        }
        std::size_t index = 0;
        if (end == at + 1 && end < text.size() && text[end] == 's') {
            index = next++;
        } else if (number > 0 && end + 1 < text.size() && text[end] == '$' &&
                   text[end + 1] == 's') {
            index = number - 1;
            ++end;
        } else {
            filled += text[at];
            continue;
        }
        if (index < values.size()) {
            filled += values.begin()[index];
        }
        at = end;
    }
    return filled;
}

std::string SystemErrorText(int systemError) {
    for (const auto& [number, english] : SystemErrors) {
        if (number == systemError) {
            return Translated(english);
        }
    }
    static const locale_t plain = ::newlocale(LC_ALL_MASK, "C", static_cast<locale_t>(0));
    if (plain == static_cast<locale_t>(0)) {
        return "error " + std::to_string(systemError);
    }
    return ::strerror_l(systemError, plain);
}

}  // namespace videoklub
