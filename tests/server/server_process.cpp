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
                             const std::string& name, const std::vector<std::string>& extra,
                             const std::function<void()>& beforeExec) {
  const std::filesystem::path portFile = folder / (name + ".port");
  std::filesystem::remove(portFile);
  std::vector<std::string> arguments = {QELVAR_SERVER_PROGRAM, "--listen", "127.0.0.1:0", "--port-file",
                                        portFile.string(), "--database", database, "--content", QELVAR_CONTENT_DIR,
                                        "--hash-ops", "1", "--hash-mem-kib", "8"};
  auto given = [&](const char* flag) { return std::find(extra.begin(), extra.end(), flag) != extra.end(); };
  if (!given("--threads")) arguments.insert(arguments.end(), {"--threads", "2"});
  if (!given("--request-log")) arguments.insert(arguments.end(), {"--request-log", ""});
  arguments.insert(arguments.end(), extra.begin(), extra.end());
  std::vector<char*> argv;
  for (std::string& argument : arguments) argv.push_back(argument.data());
  argv.push_back(nullptr);
  const std::string log = (folder / (name + ".log")).string();
  pid_ = ::fork();
  if (pid_ == 0) {
    FILE* out = std::freopen(log.c_str(), "a", stderr);
    (void)out;
    if (beforeExec) beforeExec();
    ::execv(QELVAR_SERVER_PROGRAM, argv.data());
    ::_exit(127);
  }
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
  pid_ = -1;
  return WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
}

long ServerProcess::ResidentKiB() const {
  std::ifstream status("/proc/" + std::to_string(pid_) + "/status");
  std::string line;
  while (std::getline(status, line)) {
    if (line.rfind("VmRSS:", 0) == 0) return std::stol(line.substr(6));
  }
  return -1;
}

int ServerProcess::OpenSockets() const {
  int sockets = 0;
  std::error_code ec;
  for (const auto& entry : std::filesystem::directory_iterator("/proc/" + std::to_string(pid_) + "/fd", ec)) {
    std::error_code gone;  // a descriptor may close while it is looked at
    if (std::filesystem::read_symlink(entry.path(), gone).string().rfind("socket:", 0) == 0) ++sockets;
  }
  return sockets;
}

}  // namespace qelvar::server::testing
