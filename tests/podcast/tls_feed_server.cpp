#include "tls_feed_server.h"

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdlib>
#include <fstream>
#include <string_view>
#include <vector>

#include "platform/unique_fd.h"

extern char** environ;

namespace kestrune::testing {
namespace {

constexpr const char* kOpenssl = "/usr/bin/openssl";

// Runs a program in `dir` with its output to `out` (or nowhere); returns its process id.
pid_t Spawn(const std::filesystem::path& dir, const std::vector<std::string>& args, int out) {
  std::vector<char*> argv;
  for (const std::string& arg : args) {
    argv.push_back(const_cast<char*>(arg.c_str()));
  }
  argv.push_back(nullptr);
  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  posix_spawn_file_actions_addchdir_np(&actions, dir.c_str());
  posix_spawn_file_actions_addopen(&actions, STDIN_FILENO, "/dev/null", O_RDONLY, 0);
  if (out >= 0) {
    posix_spawn_file_actions_adddup2(&actions, out, STDOUT_FILENO);
  } else {
    posix_spawn_file_actions_addopen(&actions, STDOUT_FILENO, "/dev/null", O_WRONLY, 0);
  }
  posix_spawn_file_actions_addopen(&actions, STDERR_FILENO, "/dev/null", O_WRONLY, 0);
  pid_t pid = -1;
  if (posix_spawn(&pid, argv[0], &actions, nullptr, argv.data(), environ) != 0) {
    pid = -1;
  }
  posix_spawn_file_actions_destroy(&actions);
  return pid;
}

bool RunToEnd(const std::filesystem::path& dir, const std::vector<std::string>& args) {
  const pid_t pid = Spawn(dir, args, -1);
  int status = 0;
  return pid > 0 && waitpid(pid, &status, 0) == pid && WIFEXITED(status) &&
         WEXITSTATUS(status) == 0;
}

}  // namespace

TlsFeedServer::TlsFeedServer(const std::map<std::string, std::string>& files) {
  if (access(kOpenssl, X_OK) != 0) {
    return;
  }
  std::string dir_template = (std::filesystem::temp_directory_path() / "kestrune-tls-XXXXXX");
  if (mkdtemp(dir_template.data()) == nullptr) {
    return;
  }
  dir_ = dir_template;
  for (const auto& [name, body] : files) {
    std::ofstream(dir_ / name, std::ios::binary) << body;
  }
  if (!RunToEnd(dir_, {kOpenssl, "req", "-x509", "-newkey", "rsa:2048", "-nodes", "-keyout",
                       "key.pem", "-out", "cert.pem", "-days", "2", "-subj", "/CN=127.0.0.1",
                       "-addext", "subjectAltName=IP:127.0.0.1"})) {
    return;
  }
  int pipe_fds[2];
  if (pipe(pipe_fds) != 0) {
    return;
  }
  output_ = UniqueFd(pipe_fds[0]);
  const UniqueFd& read_end = output_;
  {
    const UniqueFd write_end(pipe_fds[1]);
    server_ = Spawn(dir_,
                    {kOpenssl, "s_server", "-accept", "127.0.0.1:0", "-cert", "cert.pem", "-key",
                     "key.pem", "-WWW"},
                    write_end.Get());
  }
  if (server_ <= 0) {
    return;
  }
  // The server names its port on its first line: "ACCEPT 127.0.0.1:PORT".
  std::string output;
  constexpr std::string_view kAccept = "ACCEPT 127.0.0.1:";
  while (output.find('\n', output.find(kAccept)) == std::string::npos) {
    pollfd waiting{read_end.Get(), POLLIN, 0};
    char block[256];
    if (poll(&waiting, 1, 20000) <= 0) {
      return;
    }
    const ssize_t got = read(read_end.Get(), block, sizeof block);
    if (got <= 0) {
      return;
    }
    output.append(block, static_cast<std::size_t>(got));
  }
  const std::size_t at = output.find(kAccept) + kAccept.size();
  port_ = static_cast<std::uint16_t>(std::strtoul(output.c_str() + at, nullptr, 10));
}

TlsFeedServer::~TlsFeedServer() {
  if (server_ > 0) {
    kill(server_, SIGTERM);
    waitpid(server_, nullptr, 0);
  }
  if (!dir_.empty()) {
    std::error_code ignored;
    std::filesystem::remove_all(dir_, ignored);
  }
}

std::string TlsFeedServer::Url(const std::string& path) const {
  return "https://127.0.0.1:" + std::to_string(port_) + path;
}

}  // namespace kestrune::testing
