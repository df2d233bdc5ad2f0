/*
 * Launches the server as a child with fork and execv, then learns its port by polling the file the
 * child is told to write. The constructor blocks until a port is read or the polling runs out.
 * Stop signals, reaps and forgets the child; the destructor falls back on it with SIGKILL.
 */
#include "server_process.h"

#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <fstream>
#include <thread>

namespace qelvar::server::testing {

ServerProcess::ServerProcess(const std::filesystem::path& folder, const std::string& database,
                             const std::string& name, const std::vector<std::string>& extra) {
  const std::filesystem::path portFile = folder / (name + ".port");
  // A file left by an earlier run would be read as the new server's port.
  std::filesystem::remove(portFile);
  std::vector<std::string> arguments = {QELVAR_SERVER_PROGRAM, "--listen", "127.0.0.1:0", "--port-file",
                                        portFile.string(), "--database", database, "--content", QELVAR_CONTENT_DIR,
                                        "--hash-ops", "1", "--hash-mem-kib", "8", "--request-log", ""};
  if (std::find(extra.begin(), extra.end(), "--threads") == extra.end()) {
    arguments.insert(arguments.end(), {"--threads", "2"});
  }
  arguments.insert(arguments.end(), extra.begin(), extra.end());
  std::vector<char*> argv;
  // The pointers lead into arguments, which must stay unchanged until execv.
  for (std::string& argument : arguments) argv.push_back(argument.data());
  argv.push_back(nullptr);
  const std::string log = (folder / (name + ".log")).string();
  pid_ = ::fork();
  if (pid_ == 0) {
    FILE* out = std::freopen(log.c_str(), "a", stderr);
    (void)out;
    ::execv(QELVAR_SERVER_PROGRAM, argv.data());
    ::_exit(127);
  }
  // 1000 waits of 10 ms, about ten seconds.
  for (int i = 0; i < 1000 && port_ == 0; ++i) {
    std::this_thread::sleep_for(std::chrono::milliseconds(10));
    std::ifstream in(portFile);
    int port = 0;
    if (in >> port) port_ = static_cast<uint16_t>(port);
  }
}

ServerProcess::~ServerProcess() {
  if (pid_ > 0) Stop(SIGKILL);
}

int ServerProcess::Stop(int signal) {
  if (pid_ <= 0) return -1;
  ::kill(pid_, signal);
  int status = 0;
  ::waitpid(pid_, &status, 0);
  // A second Stop then returns -1 instead of signalling a reaped pid.
  pid_ = -1;
  return WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
}

}  // namespace qelvar::server::testing
