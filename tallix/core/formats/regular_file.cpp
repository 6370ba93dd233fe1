/*
 * Opens a path and then checks the type of the open file itself, not of the path again, so that
 * the file checked is the file read. A refusal leaves its cause in errno, which the reason lookup
 * takes from a trial open of its own. The buffer helper passes ownership of the memory to its
 * caller.
 */
#include "tallix/core/regular_file.h"

#include <cerrno>
#include <cstring>
#include <new>

#ifdef _WIN32
#include <sys/stat.h>
#include <sys/types.h>
#else
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>
#endif

FILE *OpenRegularFileForReading(const char *path)
{
#ifdef _WIN32
    FILE *file = std::fopen(path, "rb");
    if (!file)
        return nullptr;
    struct _stat64 st;
    if (_fstat64(_fileno(file), &st) != 0 || (st.st_mode & _S_IFMT) != _S_IFREG) {
        std::fclose(file);
        errno = EINVAL;
        return nullptr;
    }
    return file;
#else
    // Without O_NONBLOCK, opening a FIFO waits for a writer that may never come.
    const int fd = ::open(path, O_RDONLY | O_NONBLOCK | O_CLOEXEC);
    if (fd < 0)
        return nullptr;
    struct stat st;
    if (fstat(fd, &st) != 0 || !S_ISREG(st.st_mode)) {
        ::close(fd);
        // Set after the close, which may change errno itself.
        errno = EINVAL;
        return nullptr;
    }
    // Only the open had to be non-blocking; reads through the stream block as usual.
    fcntl(fd, F_SETFL, fcntl(fd, F_GETFL) & ~O_NONBLOCK);
    FILE *file = fdopen(fd, "rb");
    if (!file)
        ::close(fd);
    return file;
#endif
}

std::string WhyNotReadable(const char *path)
{
    FILE *file = OpenRegularFileForReading(path);
    if (file) {
        std::fclose(file);
        return std::string();
    }
    // Kept before the stat below, which may overwrite errno.
    const int error = errno;
    // The open says EINVAL for a directory or a FIFO; stat tells them apart
    // from a file the system would not open.
#ifdef _WIN32
    struct _stat64 st;
    const bool other = _stat64(path, &st) == 0 && (st.st_mode & _S_IFMT) != _S_IFREG;
#else
    struct stat st;
    const bool other = ::stat(path, &st) == 0 && !S_ISREG(st.st_mode);
#endif
    return other ? std::string("not a regular file") : std::string(std::strerror(error));
}

std::unique_ptr<char[]> GiveStreamBuffer(FILE *stream)
{
    const size_t size = 1 << 20;
    std::unique_ptr<char[]> buffer(stream ? new (std::nothrow) char[size] : nullptr);
    // When setvbuf refuses the memory, the stream does not use it, so it is freed and null
    // returned.
    if (buffer && std::setvbuf(stream, buffer.get(), _IOFBF, size) != 0)
        buffer.reset();
    return buffer;
}
