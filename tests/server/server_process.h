#pragma once
// The qelvar-server program in a child process, for what only a whole process
// shows: a kill at any moment, its flags, its memory and its descriptors.

#include <sys/types.h>

#include <filesystem>
#include <functional>
#include <string>
#include <vector>

namespace qelvar::server::testing {

class ServerProcess {
 public:
  // Starts `program` on 127.0.0.1, port 0, on the database `db`, with the sample
  // game, a cheap password hash and `flags`; its standard error is appended to
  // folder/server.log. beforeExec runs in the child (limits, environment).
  ServerProcess(const std::string& program, const std::filesystem::path& folder, const std::filesystem::path& db,
                const std::vector<std::string>& flags, const std::function<void()>& beforeExec = {});
  // Kills it when it still runs.
  ~ServerProcess();
  ServerProcess(const ServerProcess&) = delete;
  ServerProcess& operator=(const ServerProcess&) = delete;

  // 0 when it did not start listening.
  uint16_t Port() const { return port_; }
  // Sends the signal and waits: the exit status, or the signal as 128 + number.
  int Stop(int signal);

  // From /proc: resident memory in KiB, and the sockets it holds (listening ones too).
  long ResidentKiB() const;
  int OpenSockets() const;

 private:
  pid_t pid_ = -1;
  uint16_t port_ = 0;
};

}  // namespace qelvar::server::testing
