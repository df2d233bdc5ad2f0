/*
 * Reads whole files and replaces files so that a reader sees either the old contents or the new,
 * never a mixture. A write goes to a temporary file in the same folder, is synced, and is then
 * renamed over the target; the folder is synced last. Errors come back as a failed result with
 * optional text.
 */
#include "platform/core/files.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <utility>

#include "platform/core/random.h"

namespace qelvar::platform::core {

namespace {

namespace fs = std::filesystem;

// Always returns false, so that callers can report and return in one statement. `error` may be
// null.
bool Fail(std::string* error, std::string_view what, const fs::path& path, int err) {
  if (error) *error = std::string(what) + " " + path.string() + ": " + std::strerror(err);
  return false;
}

// Closes on every path out, so a failed save leaks no descriptor.
class Fd {
 public:
  explicit Fd(int fd) : fd_(fd) {}
  ~Fd() {
    if (fd_ >= 0) ::close(fd_);
  }
  Fd(const Fd&) = delete;
  Fd& operator=(const Fd&) = delete;
  int get() const { return fd_; }
  // Hands over the descriptor without closing it; the destructor then has nothing to close.
  int Release() { return std::exchange(fd_, -1); }

 private:
  int fd_;
};

// write may take only part of the data: if 4 of 10 bytes go out, the loop continues with the other
// 6. An interrupted call is repeated.
bool WriteAll(int fd, std::string_view contents) {
  while (!contents.empty()) {
    const ssize_t n = ::write(fd, contents.data(), contents.size());
    if (n < 0) {
      if (errno == EINTR) continue;
      return false;
    }
    contents.remove_prefix(static_cast<size_t>(n));
  }
  return true;
}

// A fresh name of ours beside the target. O_EXCL below never follows a link
// or reuses a file left by an interrupted save.
fs::path TemporaryBeside(const fs::path& path) {
  static thread_local RandomSource random;
  char suffix[17];
  std::snprintf(suffix, sizeof suffix, "%016llx", static_cast<unsigned long long>(random.NextU64()));
  return path.parent_path() / ("." + path.filename().string() + "." + suffix + ".tmp");
}

}  // namespace

std::optional<std::string> ReadTextFile(const fs::path& path, std::string* error) {
  Fd fd(::open(path.c_str(), O_RDONLY | O_CLOEXEC));
  if (fd.get() < 0) {
    Fail(error, "cannot open", path, errno);
    return std::nullopt;
  }
  std::string contents;
  char buffer[64 * 1024];
  for (;;) {
    const ssize_t n = ::read(fd.get(), buffer, sizeof buffer);
    if (n == 0) break;
    if (n < 0) {
      if (errno == EINTR) continue;
      Fail(error, "cannot read", path, errno);
      return std::nullopt;
    }
    contents.append(buffer, static_cast<size_t>(n));
  }
  return contents;
}

bool WriteFileAtomically(const fs::path& path, std::string_view contents, std::string* error,
                         unsigned newFileMode) {
  if (path.filename().empty()) return Fail(error, "not a file name:", path, EINVAL);
  fs::path temporary;
  int rawFd = -1;
  // Tries another name only when the chosen one exists; other errors end the loop at once.
  for (int attempt = 0; attempt < 8 && rawFd < 0; ++attempt) {
    temporary = TemporaryBeside(path);
    rawFd = ::open(temporary.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, static_cast<mode_t>(newFileMode));
    if (rawFd < 0 && errno != EEXIST) break;
  }
  if (rawFd < 0) return Fail(error, "cannot create a temporary file for", path, errno);
  Fd fd(rawFd);

  // `err` is passed by value, so the unlink cannot overwrite the errno being reported.
  auto abandon = [&](std::string_view what, int err) {
    ::unlink(temporary.c_str());
    return Fail(error, what, path, err);
  };
  struct stat old {};
  // An existing regular file passes its permissions on; newFileMode, reduced by the umask, matters
  // only for a new one.
  if (::stat(path.c_str(), &old) == 0 && S_ISREG(old.st_mode)) {
    if (::fchmod(fd.get(), old.st_mode & 07777) != 0) return abandon("cannot keep the mode of", errno);
  }
  if (!WriteAll(fd.get(), contents)) return abandon("cannot write", errno);
  // Must precede the rename, or a crash could leave the target's name on contents that never
  // reached the disk.
  if (::fsync(fd.get()) != 0) return abandon("cannot sync", errno);
  if (::close(fd.Release()) != 0) return abandon("cannot close", errno);
  if (::rename(temporary.c_str(), path.c_str()) != 0) return abandon("cannot replace", errno);

  // The rename is durable only once the folder is synced.
  const fs::path folder = path.has_parent_path() ? path.parent_path() : fs::path(".");
  Fd dir(::open(folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC));
  // From here on the new contents are already in place, so false means only that their survival of
  // a crash is not assured. EINVAL is accepted below because some file systems cannot sync a
  // folder.
  if (dir.get() < 0) return Fail(error, "cannot open the folder of", path, errno);
  if (::fsync(dir.get()) != 0 && errno != EINVAL) {
    return Fail(error, "cannot sync the folder of", path, errno);
  }
  return true;
}

}  // namespace qelvar::platform::core
