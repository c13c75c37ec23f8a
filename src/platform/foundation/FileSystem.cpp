#include "platform/foundation/FileSystem.h"

#include "platform/foundation/Format.h"

#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace kw {

namespace {

std::string errnoText(int error)
{
    return std::strerror(error);
}

class FileDescriptor {
public:
    explicit FileDescriptor(int fd)
        : m_fd(fd)
    {
    }
    ~FileDescriptor()
    {
        if (m_fd >= 0)
            ::close(m_fd);
    }
    FileDescriptor(const FileDescriptor&) = delete;
    FileDescriptor& operator=(const FileDescriptor&) = delete;
    int get() const { return m_fd; }
    int release() { return std::exchange(m_fd, -1); }

private:
    int m_fd = -1;
};

} // namespace

Result<std::vector<std::uint8_t>> readFileBytes(const std::filesystem::path& path)
{
    FileDescriptor fd(::open(path.c_str(), O_RDONLY | O_CLOEXEC));
    if (fd.get() < 0)
        return Result<std::vector<std::uint8_t>>::failure(stringWithFormat("%@: %@", path.string(), errnoText(errno)));
    struct stat info {};
    if (::fstat(fd.get(), &info) != 0 || !S_ISREG(info.st_mode))
        return Result<std::vector<std::uint8_t>>::failure(stringWithFormat("%@: not a regular file", path.string()));
    std::vector<std::uint8_t> bytes;
    bytes.reserve(static_cast<size_t>(info.st_size));
    std::uint8_t buffer[65536];
    for (;;) {
        ssize_t n = ::read(fd.get(), buffer, sizeof buffer);
        if (n < 0 && errno == EINTR)
            continue;
        if (n < 0)
            return Result<std::vector<std::uint8_t>>::failure(stringWithFormat("%@: %@", path.string(), errnoText(errno)));
        if (n == 0)
            break;
        bytes.insert(bytes.end(), buffer, buffer + n);
    }
    return bytes;
}

Status writeFileAtomically(const std::filesystem::path& path, std::span<const std::uint8_t> bytes)
{
    auto folder = path.parent_path();
    if (folder.empty())
        folder = ".";
    std::string temporary = (folder / ("." + path.filename().string() + ".XXXXXX")).string();
    FileDescriptor fd(::mkostemp(temporary.data(), O_CLOEXEC));
    if (fd.get() < 0)
        return Status::failure(stringWithFormat("%@: %@", temporary, errnoText(errno)));

    auto fail = [&](const char* step) {
        int error = errno;
        ::unlink(temporary.c_str());
        return Status::failure(stringWithFormat("%@ %@: %@", step, path.string(), errnoText(error)));
    };

    size_t written = 0;
    while (written < bytes.size()) {
        ssize_t n = ::write(fd.get(), bytes.data() + written, bytes.size() - written);
        if (n < 0 && errno == EINTR)
            continue;
        if (n < 0)
            return fail("writing");
        written += static_cast<size_t>(n);
    }
    if (::fsync(fd.get()) != 0)
        return fail("flushing");
    if (::close(fd.release()) != 0)
        return fail("closing");
    if (::rename(temporary.c_str(), path.c_str()) != 0)
        return fail("renaming");

    // The rename itself lives in the folder; flush that too so it survives a power cut.
    FileDescriptor dir(::open(folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC));
    if (dir.get() >= 0)
        ::fsync(dir.get());
    return Status::success();
}

Status ensureFolder(const std::filesystem::path& path)
{
    std::error_code error;
    std::filesystem::create_directories(path, error);
    if (error)
        return Status::failure(stringWithFormat("%@: %@", path.string(), error.message()));
    if (!std::filesystem::is_directory(path, error))
        return Status::failure(stringWithFormat("%@: not a folder", path.string()));
    return Status::success();
}

} // namespace kw
