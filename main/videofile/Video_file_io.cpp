/*
 * Wraps POSIX descriptors as numbered files with 64-bit offsets. Open takes a number from a table
 * of 511, Close returns it, and failed calls map errno to the program's run-time errors. Writes
 * first check a test fault that Fail_Writes_To sets for one path. Opening takes a shared flock,
 * which File_In_Use detects by failing to get an exclusive one. The free functions move files
 * without replacing the target and format file times.
 */
#include "Video_file_io.h"

#include "VbError.h"

#include <atomic>
#include <bitset>
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <ctime>
#include <fcntl.h>
#include <mutex>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

namespace video_file_io {

namespace {

// Slot 0 is never handed out, so 0 means no number; numbers run from 1 to 511.
std::bitset<512> used_numbers;

// Gives the lowest free number: with 1, 2 and 3 taken and 2 closed, the next open gets 2. When all
// 511 are taken it raises error 67.
int16_t Take_Number() {
    for (size_t i = 1; i < used_numbers.size(); ++i) {
        if (!used_numbers[i]) {
            used_numbers[i] = true;
            return static_cast<int16_t>(i);
        }
    }
    vb::Raise(67, "Too many files");
}

// The permission text leaves out the path, and the device I/O text carries the system error text
// instead of the path.
[[noreturn]] void Raise_Errno(int err, const std::string& path) {
    switch (err) {
    case ENOENT:
        vb::Raise(vb::errFileNotFound, "File not found: " + path);
    case EEXIST:
        vb::Raise(vb::errFileAlreadyExists, "File already exists: " + path);
    case EACCES:
    case EPERM:
    case EROFS:
        vb::Raise(vb::errPermissionDenied, "Permission denied");
    case ENOSPC:
        vb::Raise(61, "Disk full");
    case EISDIR:
        vb::Raise(vb::errPathFileAccess, "Path/File access error: " + path);
    default:
        vb::Raise(vb::errDeviceIO, std::string("Device I/O error: ") + std::strerror(err));
    }
}

struct Write_Fault {
    std::mutex lock;
    std::string path;
    int error = 0;
};
Write_Fault& Fault() {
    // A function-local static, built on first use; its mutex guards path and error together.
    static Write_Fault fault;
    return fault;
}
// Lets writes skip the lock entirely while no fault is set.
std::atomic<bool> fault_armed{false};

// The error a test asked writes into the file at `path` to fail with; 0 for none.
int Fault_For(const std::string& path) {
    if (!fault_armed.load(std::memory_order_acquire)) return 0;
    Write_Fault& f = Fault();
    const std::lock_guard<std::mutex> hold(f.lock);
    return f.path == path ? f.error : 0;
}

std::string Local_Text(time_t t) {
    std::tm tm{};
    // Gives empty text when the time cannot be converted; the 19-character result fits in 32.
    if (!localtime_r(&t, &tm)) return {};
    char buf[32];
    std::strftime(buf, sizeof buf, "%Y-%m-%d %H:%M:%S", &tm);
    return buf;
}

} // namespace

File::~File() {
    Close();
}

void File::Open(const std::string& path, Mode mode) {
    // Closing first means reopening a File gives back its old descriptor and number.
    Close();
    const int flags = mode == Mode::Read         ? O_RDONLY
                      : mode == Mode::Read_Write ? O_RDWR
                                                 : O_RDWR | O_CREAT | O_EXCL;
    const int fd = ::open(path.c_str(), flags | O_CLOEXEC, 0644);
    if (fd < 0) Raise_Errno(errno, path);
    struct stat st {};
    // Opening a directory read-only succeeds, so fstat is what catches it.
    if (::fstat(fd, &st) == 0 && S_ISDIR(st.st_mode)) {
        ::close(fd);
        Raise_Errno(EISDIR, path);
    }
    // A shared lock marks the file as held, so the in-use test sees it.
    ::flock(fd, LOCK_SH | LOCK_NB);
    // The number is taken only after every check passes, so a failed open holds none.
    m_number = Take_Number();
    m_fd = fd;
    m_path = path;
    Position = 0;
}

void File::Close() {
    if (m_fd >= 0) {
        ::close(m_fd);
        m_fd = -1;
    }
    // Frees the number; calling this on a closed File only resets the fields.
    if (m_number > 0) used_numbers[static_cast<size_t>(m_number)] = false;
    m_number = 0;
    m_path.clear();
    Position = 0;
}

int64_t File::Length() const {
    struct stat st {};
    // Gives 0 for a closed file or when fstat fails.
    if (m_fd < 0 || ::fstat(m_fd, &st) != 0) return 0;
    return static_cast<int64_t>(st.st_size);
}

int64_t File::Read_At(int64_t offset, void* target, int64_t n) {
    if (m_fd < 0) vb::Raise(vb::errBadFileNameOrNumber);
    if (offset < 0 || n < 0) vb::Raise(63, "Bad record number");
    auto* p = static_cast<uint8_t*>(target);
    int64_t got = 0;
    while (got < n) {
        // pread does not move the descriptor's offset, so Position is left alone. The loop repeats
        // on short reads and retries on EINTR; r == 0 marks the end of the file.
        const ssize_t r = ::pread(m_fd, p + got, static_cast<size_t>(n - got), offset + got);
        if (r < 0) {
            if (errno == EINTR) continue;
            Raise_Errno(errno, {});
        }
        if (r == 0) break;
        got += r;
    }
    // Example: a 100-byte file read at 90 for 20 bytes returns 10 and zeroes bytes 10 to 19 of the
    // target.
    if (got < n) std::memset(p + got, 0, static_cast<size_t>(n - got));
    return got;
}

void File::Write_At(int64_t offset, const void* source, int64_t n) {
    if (m_fd < 0) vb::Raise(vb::errBadFileNameOrNumber);
    if (offset < 0 || n < 0) vb::Raise(63, "Bad record number");
    // The fault is checked before any byte is written, so an injected failure leaves the file
    // unchanged.
    if (const int error = Fault_For(m_path)) Raise_Errno(error, m_path);
    const auto* p = static_cast<const uint8_t*>(source);
    int64_t done = 0;
    while (done < n) {
        // Partial writes continue from where they stopped.
        const ssize_t w = ::pwrite(m_fd, p + done, static_cast<size_t>(n - done), offset + done);
        if (w < 0) {
            if (errno == EINTR) continue;
            Raise_Errno(errno, {});
        }
        done += w;
    }
}

void Fail_Writes_To(const std::string& path, int error) {
    Write_Fault& f = Fault();
    const std::lock_guard<std::mutex> hold(f.lock);
    f.path = path;
    f.error = error;
    // An error of 0 disarms the fault; the stored path stays but is no longer consulted.
    fault_armed.store(error != 0, std::memory_order_release);
}

int32_t File_In_Use(const std::string& path) {
    struct stat st {};
    // The stat call separates a missing file (-999) from one that cannot be opened (-1).
    if (::stat(path.c_str(), &st) != 0) return -999;
    const int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
    if (fd < 0) return -1;
    // The exclusive non-blocking lock fails while any other descriptor holds a lock, such as the
    // shared one File::Open takes. Closing fd releases the test lock.
    const bool free_now = ::flock(fd, LOCK_EX | LOCK_NB) == 0;
    ::close(fd);
    return free_now ? 0 : -1;
}

bool Move_File(const std::string& from, const std::string& to) {
    // rename() would replace an existing target: link then unlink refuses to.
    if (::renameat2(AT_FDCWD, from.c_str(), AT_FDCWD, to.c_str(), RENAME_NOREPLACE) == 0) return true;
    // EINVAL or ENOSYS means the flag is unsupported, so the link route is tried; any other error,
    // such as EEXIST, is a failed move.
    if (errno != EINVAL && errno != ENOSYS) return false;
    if (::link(from.c_str(), to.c_str()) != 0) return false;
    if (::unlink(from.c_str()) != 0) {
        ::unlink(to.c_str());
        return false;
    }
    return true;
}

std::string File_Created_Text(const std::string& path) {
    struct statx sx {};
    if (::statx(AT_FDCWD, path.c_str(), 0, STATX_BTIME | STATX_MTIME, &sx) != 0) return {};
    // Uses birth time when the filesystem reports it, otherwise the modification time.
    if (sx.stx_mask & STATX_BTIME) return Local_Text(static_cast<time_t>(sx.stx_btime.tv_sec));
    return Local_Text(static_cast<time_t>(sx.stx_mtime.tv_sec));
}

std::string File_Modified_Text(const std::string& path) {
    struct stat st {};
    if (::stat(path.c_str(), &st) != 0) return {};
    return Local_Text(st.st_mtime);
}

} // namespace video_file_io
