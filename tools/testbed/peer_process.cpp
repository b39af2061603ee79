#include "peer_process.h"

#include <arpa/inet.h>
#include <fcntl.h>
#include <netinet/in.h>
#include <poll.h>
#include <signal.h>
#include <stdlib.h>
#include <sys/prctl.h>
#include <sys/socket.h>
#include <sys/syscall.h>
#include <sys/wait.h>
#include <unistd.h>

#include <fstream>
#include <sstream>

#include "loopback_client.h"
#include "platform/unique_fd.h"

extern char** environ;

namespace kestrune::testbed {
namespace {

using std::chrono::milliseconds;

// Binds a socket to an ephemeral loopback port and keeps it; 0 when it cannot.
std::uint16_t BindEphemeral(UniqueFd& fd) {
  fd = UniqueFd(::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0));
  sockaddr_in address{};
  address.sin_family = AF_INET;
  address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  socklen_t length = sizeof address;
  if (!fd || ::bind(fd.Get(), reinterpret_cast<sockaddr*>(&address), sizeof address) != 0 ||
      ::getsockname(fd.Get(), reinterpret_cast<sockaddr*>(&address), &length) != 0) {
    return 0;
  }
  return ntohs(address.sin_port);
}

// Waits for the child to end for up to `timeout`; true when it has been reaped, with its status.
bool WaitForExit(pid_t pid, milliseconds timeout, int* status = nullptr) {
  UniqueFd pidfd(static_cast<int>(::syscall(SYS_pidfd_open, pid, 0)));
  if (pidfd) {
    pollfd pfd{pidfd.Get(), POLLIN, 0};
    ::poll(&pfd, 1, static_cast<int>(timeout.count()));
  }
  int ignored = 0;
  return ::waitpid(pid, status != nullptr ? status : &ignored, pidfd ? WNOHANG : 0) == pid;
}

}  // namespace

std::uint16_t FreeLoopbackPort() {
  UniqueFd fd;
  return BindEphemeral(fd);
}

std::vector<std::uint16_t> FreeLoopbackPorts(std::size_t count) {
  std::vector<UniqueFd> held(count);
  std::vector<std::uint16_t> ports;
  for (UniqueFd& fd : held) {
    const std::uint16_t port = BindEphemeral(fd);
    if (port == 0) {
      return {};
    }
    ports.push_back(port);
  }
  return ports;
}

bool PeerDirectory::Make(const std::string& prefix) {
  Remove();
  std::string pattern = (std::filesystem::temp_directory_path() / (prefix + "XXXXXX")).string();
  if (::mkdtemp(pattern.data()) == nullptr) {
    return false;
  }
  path_ = pattern;
  return true;
}

void PeerDirectory::Remove() {
  if (!path_.empty()) {
    std::error_code ignored;
    std::filesystem::remove_all(path_, ignored);
    path_.clear();
  }
}

bool ChildProcess::Start(const std::string& binary, const std::vector<std::string>& args,
                         const std::filesystem::path& log, std::string* error) {
  Stop();
  log_ = log;
  // Everything the child needs is made before fork(): after it, only async-signal-safe calls.
  std::vector<std::string> strings;
  strings.push_back(std::filesystem::path(binary).filename().string());
  strings.insert(strings.end(), args.begin(), args.end());
  std::vector<char*> argv;
  for (std::string& s : strings) {
    argv.push_back(s.data());
  }
  argv.push_back(nullptr);
  UniqueFd null_in(::open("/dev/null", O_RDONLY | O_CLOEXEC));
  UniqueFd out(::open(log.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0644));
  if (!null_in || !out) {
    *error = "cannot open the files for " + binary;
    return false;
  }
  const pid_t parent = ::getpid();
  const pid_t pid = ::fork();
  if (pid < 0) {
    *error = "cannot start " + binary;
    return false;
  }
  if (pid == 0) {
    // The server dies with the thread that started it, even when the test crashes.
    if (::prctl(PR_SET_PDEATHSIG, SIGKILL) != 0 || ::getppid() != parent) {
      ::_exit(127);
    }
    if (::dup2(null_in.Get(), STDIN_FILENO) < 0 || ::dup2(out.Get(), STDOUT_FILENO) < 0 ||
        ::dup2(out.Get(), STDERR_FILENO) < 0) {
      ::_exit(127);
    }
    ::execve(binary.c_str(), argv.data(), environ);
    ::_exit(127);
  }
  pid_ = pid;
  return true;
}

bool ChildProcess::Running() {
  if (pid_ <= 0) {
    return false;
  }
  int status = 0;
  if (::waitpid(pid_, &status, WNOHANG) == pid_) {
    pid_ = -1;
    return false;
  }
  return true;
}

std::optional<int> ChildProcess::Wait(milliseconds timeout) {
  int status = 0;
  if (pid_ <= 0 || !WaitForExit(pid_, timeout, &status)) {
    return std::nullopt;
  }
  pid_ = -1;
  return WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
}

void ChildProcess::Stop() {
  if (pid_ <= 0) {
    return;
  }
  ::kill(pid_, SIGTERM);
  if (!WaitForExit(pid_, milliseconds(5000))) {
    ::kill(pid_, SIGKILL);
    ::waitpid(pid_, nullptr, 0);
  }
  pid_ = -1;
}

std::string ChildProcess::LogTail(std::size_t limit) const {
  std::ifstream in(log_);
  std::stringstream buffer;
  buffer << in.rdbuf();
  std::string text = buffer.str();
  return text.size() > limit ? text.substr(text.size() - limit) : text;
}

bool ChildProcess::WaitForPort(std::uint16_t port, const std::string& what,
                               std::chrono::milliseconds timeout, const StopEvent& stop,
                               std::string* error) {
  // The servers give no sign of being ready other than accepting connections.
  const auto deadline = std::chrono::steady_clock::now() + timeout;
  while (std::chrono::steady_clock::now() < deadline) {
    LoopbackClient probe;
    if (probe.Connect(port, milliseconds(100))) {
      return true;
    }
    if (!Running()) {
      *error = what + " exited at start: " + LogTail();
      return false;
    }
    if (stop.Wait(milliseconds(50))) {
      break;
    }
  }
  *error = what + " did not open port " + std::to_string(port) + ": " + LogTail();
  return false;
}

}  // namespace kestrune::testbed
