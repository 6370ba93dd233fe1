#include "cdr_day_file.h"

#include <cerrno>
#include <cstring>

#ifdef _WIN32
#include <windows.h>
#else
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>
#endif

namespace {

#ifdef _WIN32

std::string lastErrorText()
{
    return "Windows error " + std::to_string(GetLastError());
}

EerrNo appendBytes(const std::string &path, const unsigned char *bytes, size_t n, std::string &why)
{
    // Readers may open, and move, the file while the server writes it.
    HANDLE file = CreateFileA(path.c_str(), FILE_APPEND_DATA, FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE,
                              nullptr, OPEN_ALWAYS, FILE_ATTRIBUTE_NORMAL, nullptr);
    if (file == INVALID_HANDLE_VALUE) {
        why = lastErrorText();
        return ERR_IO;
    }
    DWORD written = 0;
    const bool ok = WriteFile(file, bytes, static_cast<DWORD>(n), &written, nullptr) && written == n;
    if (!ok)
        why = written == n ? lastErrorText() : "short write";
    CloseHandle(file);
    return ok ? ERR_OK : ERR_IO;
}

#else

EerrNo appendBytes(const std::string &path, const unsigned char *bytes, size_t n, std::string &why)
{
    // Call records are the user's own business, as the logs are.
    int fd = open(path.c_str(), O_WRONLY | O_APPEND | O_CREAT | O_CLOEXEC, 0600);
    if (fd < 0) {
        why = std::strerror(errno);
        return ERR_IO;
    }
    ssize_t written;
    do {
        written = write(fd, bytes, n);
    } while (written < 0 && errno == EINTR);
    EerrNo result = ERR_OK;
    if (written < 0) {
        why = std::strerror(errno);
        result = ERR_IO;
    } else if (static_cast<size_t>(written) != n) {
        // A full disk took part of the record: cut it off again, or every
        // later record would be read out of step.
        why = "disk full";
        struct stat st;
        if (fstat(fd, &st) == 0 && st.st_size >= written) {
            int rc = ftruncate(fd, st.st_size - written);
            (void)rc; // nothing more to be done if even that fails
        }
        result = ERR_IO;
    }
    close(fd);
    return result;
}

#endif

} // namespace

std::string Ccdr_day_file::fileName(ZubTimestamp time)
{
    // The local date is the first part of the server's date-time text.
    char text[ZUB_DATE_TIME_SIZE];
    ZubFormatDateTime(time, text);
    return std::string(text, strnlen(text, 10)) + ".cdr";
}

EerrNo Ccdr_day_file::append(const Ccall_record &call, std::string *why)
{
    unsigned char bytes[CALL_RECORD_BYTES];
    call.encode(bytes);
    const std::string path = m_dir + fileName(call.release_time);
    std::string reason;
    EerrNo result;
    {
        std::lock_guard<std::mutex> lock(m_mutex);
        result = appendBytes(path, bytes, sizeof bytes, reason);
    }
    if (result != ERR_OK && why)
        *why = path + ": " + reason;
    return result;
}
