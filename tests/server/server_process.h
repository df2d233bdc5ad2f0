#pragma once
// The qelvar-server program as a child process of a test: port 0 (the port
// read back from --port-file), the sample game, two threads (unless `extra`
// says), a cheap password hash and no request log; killed if the test leaves it
// running.

#include <sys/types.h>

#include <cstdint>
#include <filesystem>
#include <string>
#include <vector>

namespace qelvar::server::testing {

class ServerProcess {
 public:
  // Starts it over a database (a file or a URL); its log lines go to
  // `name`.log in the folder. Port() is 0 when it did not start listening.
  ServerProcess(const std::filesystem::path& folder, const std::string& database, const std::string& name = "server",
                const std::vector<std::string>& extra = {});
  ~ServerProcess();
  ServerProcess(const ServerProcess&) = delete;
  ServerProcess& operator=(const ServerProcess&) = delete;

  uint16_t Port() const { return port_; }
  pid_t Pid() const { return pid_; }
  // Sends the signal and waits: the exit status, or the signal as 128 + number.
  int Stop(int signal);

 private:
  pid_t pid_ = -1;
  uint16_t port_ = 0;
};

}  // namespace qelvar::server::testing
