#include "platform/foundation/FileSystem.h"

#include "platform/foundation/Format.h"

#include <algorithm>
#include <cctype>
#include <cerrno>
#include <cstring>
#include <ctime>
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

// A temporary of `name` as writeFileAtomically makes it: "." NAME "." and six characters from
// mkstemp's alphabet.
bool isTemporaryOf(const std::string& candidate, const std::string& name)
{
    std::string prefix = "." + name + ".";
    if (candidate.size() != prefix.size() + 6 || candidate.compare(0, prefix.size(), prefix) != 0)
        return false;
    return std::all_of(candidate.begin() + static_cast<std::ptrdiff_t>(prefix.size()), candidate.end(),
                       [](unsigned char c) { return std::isalnum(c); });
}

// Removes temporaries of the file left by writes that were killed (or lost power) before their
// rename. One still being written, by this process or another, has been touched within
// abandonedTemporarySeconds and stays.
void removeAbandonedTemporaries(const std::filesystem::path& folder, const std::string& name)
{
    FileDescriptor dir(::open(folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC));
    if (dir.get() < 0)
        return;
    std::error_code error;
    std::filesystem::directory_iterator entries(folder, error);
    if (error)
        return;
    auto now = std::time(nullptr);
    for (const auto& entry : entries) {
        std::string candidate = entry.path().filename().string();
        if (!isTemporaryOf(candidate, name))
            continue;
        struct stat info {};
        if (::fstatat(dir.get(), candidate.c_str(), &info, AT_SYMLINK_NOFOLLOW) != 0 || !S_ISREG(info.st_mode))
            continue;
        if (now - info.st_mtime >= abandonedTemporarySeconds)
            ::unlinkat(dir.get(), candidate.c_str(), 0);
    }
}

} // namespace

Result<std::vector<std::uint8_t>> readFileBytes(const std::filesystem::path& path, std::uint64_t maximumBytes)
{
    using R = Result<std::vector<std::uint8_t>>;
    // Without O_NONBLOCK, opening a FIFO waits for a writer that may never come; whether the
    // file is one is known only from the descriptor, so open first, then look.
    FileDescriptor fd(::open(path.c_str(), O_RDONLY | O_NONBLOCK | O_NOCTTY | O_CLOEXEC));
    if (fd.get() < 0)
        return R::failure(stringWithFormat("%@: %@", path.string(), errnoText(errno)));
    struct stat info {};
    if (::fstat(fd.get(), &info) != 0)
        return R::failure(stringWithFormat("%@: %@", path.string(), errnoText(errno)));
    if (!S_ISREG(info.st_mode))
        return R::failure(stringWithFormat("%@: not a regular file", path.string()));
    auto size = static_cast<std::uint64_t>(info.st_size);
    if (size > maximumBytes)
        return R::failure(stringWithFormat("%@: too large (%@ bytes; at most %@ are read)", path.string(), std::to_string(size), std::to_string(maximumBytes)));
    // A regular file never blocks, but reads on a descriptor left non-blocking could still stop
    // short on some file systems (FUSE, NFS); read the ordinary way.
    int flags = ::fcntl(fd.get(), F_GETFL);
    if (flags < 0 || ::fcntl(fd.get(), F_SETFL, flags & ~O_NONBLOCK) != 0)
        return R::failure(stringWithFormat("%@: %@", path.string(), errnoText(errno)));

    std::vector<std::uint8_t> bytes;
    bytes.reserve(static_cast<size_t>(size));
    std::uint8_t buffer[65536];
    for (;;) {
        ssize_t n = ::read(fd.get(), buffer, sizeof buffer);
        if (n < 0 && errno == EINTR)
            continue;
        if (n < 0)
            return R::failure(stringWithFormat("%@: %@", path.string(), errnoText(errno)));
        if (n == 0)
            break;
        // The file may grow while it is read; the limit holds for what is read, not only for
        // the size it had when opened.
        if (bytes.size() + static_cast<size_t>(n) > maximumBytes)
            return R::failure(stringWithFormat("%@: too large (grew past %@ bytes while read)", path.string(), std::to_string(maximumBytes)));
        bytes.insert(bytes.end(), buffer, buffer + n);
    }
    return bytes;
}

Status writeFileAtomically(const std::filesystem::path& path, std::span<const std::uint8_t> bytes)
{
    auto folder = path.parent_path();
    if (folder.empty())
        folder = ".";
    // Before the new temporary takes its room on the disk, so that orphans cannot leave it full.
    removeAbandonedTemporaries(folder, path.filename().string());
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
