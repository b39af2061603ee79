#include "icecast_peer.h"

#include <arpa/inet.h>
#include <fcntl.h>
#include <grp.h>
#include <netinet/in.h>
#include <poll.h>
#include <pwd.h>
#include <signal.h>
#include <spawn.h>
#include <sys/socket.h>
#include <sys/syscall.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <fstream>
#include <sstream>

#include "http_request.h"
#include "loopback_client.h"
#include "platform/unique_fd.h"

extern char** environ;

namespace kestrune::testbed {
namespace {

using std::chrono::milliseconds;

std::string Base64(std::string_view text) {
  static constexpr char kDigits[] =
      "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/";
  std::string out;
  for (std::size_t i = 0; i < text.size(); i += 3) {
    unsigned value = static_cast<unsigned char>(text[i]) << 16;
    if (i + 1 < text.size()) {
      value |= static_cast<unsigned char>(text[i + 1]) << 8;
    }
    if (i + 2 < text.size()) {
      value |= static_cast<unsigned char>(text[i + 2]);
    }
    out.push_back(kDigits[(value >> 18) & 63]);
    out.push_back(kDigits[(value >> 12) & 63]);
    out.push_back(i + 1 < text.size() ? kDigits[(value >> 6) & 63] : '=');
    out.push_back(i + 2 < text.size() ? kDigits[value & 63] : '=');
  }
  return out;
}

std::string QueryEscape(std::string_view text) {
  static constexpr char kHex[] = "0123456789ABCDEF";
  std::string out;
  for (char c : text) {
    unsigned char byte = static_cast<unsigned char>(c);
    if (std::isalnum(byte) || c == '-' || c == '.' || c == '_' || c == '~') {
      out.push_back(c);
    } else {
      out.push_back('%');
      out.push_back(kHex[byte >> 4]);
      out.push_back(kHex[byte & 15]);
    }
  }
  return out;
}

// A port nobody listens on now; the kernel hands out ephemeral ports in sequence, so it stays
// free for the moment the server needs to bind it.
std::uint16_t FreeLoopbackPort() {
  UniqueFd fd(::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0));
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

// Waits for the child to end for up to `timeout`; true when it has been reaped.
bool WaitForExit(pid_t pid, milliseconds timeout) {
  UniqueFd pidfd(static_cast<int>(::syscall(SYS_pidfd_open, pid, 0)));
  if (pidfd) {
    pollfd pfd{pidfd.Get(), POLLIN, 0};
    ::poll(&pfd, 1, static_cast<int>(timeout.count()));
  }
  int status = 0;
  return ::waitpid(pid, &status, pidfd ? WNOHANG : 0) == pid;
}

}  // namespace

IcecastPeer::~IcecastPeer() {
  Stop();
}

bool IcecastPeer::Available() {
  return ::access(std::string(kBinary).c_str(), X_OK) == 0;
}

std::string IcecastPeer::MountUrl() const {
  return "http://127.0.0.1:" + std::to_string(port_) + std::string(kMount);
}

std::string IcecastPeer::ServerLog() const {
  std::string text;
  for (const char* name : {"icecast.out", "error.log"}) {
    std::ifstream in(dir_ / name);
    std::stringstream buffer;
    buffer << in.rdbuf();
    text += buffer.str();
  }
  return text.size() > 2000 ? text.substr(text.size() - 2000) : text;
}

IcecastPeer::StartResult IcecastPeer::Start(const AudioFormat& audio, std::string_view first_title,
                                            std::string* error) {
  std::string ignored;
  if (error == nullptr) {
    error = &ignored;
  }
  if (!Available()) {
    *error = std::string(kBinary) + " is not installed (apt-get install icecast2)";
    return StartResult::kMissing;
  }
  std::string pattern = (std::filesystem::temp_directory_path() / "kestrune-icecast-XXXXXX");
  if (::mkdtemp(pattern.data()) == nullptr) {
    *error = "cannot make a directory for icecast2";
    return StartResult::kFailed;
  }
  dir_ = pattern;
  port_ = FreeLoopbackPort();
  std::shared_ptr<const Mp3Loop> loop = EncodeMp3Loop(audio, error);
  if (port_ == 0 || !loop || !WriteConfig(error) || !StartServer(error) || !WaitForPort(error)) {
    Stop();
    return StartResult::kFailed;
  }
  LoopbackClient source;
  std::string request = "PUT " + std::string(kMount) +
                        " HTTP/1.1\r\nHost: 127.0.0.1:" + std::to_string(port_) +
                        "\r\nAuthorization: Basic " + Base64("source:" + std::string(kPassword)) +
                        "\r\nUser-Agent: kestrune-testbed\r\nContent-Type: audio/mpeg\r\n"
                        "Ice-Public: 0\r\nIce-Name: Kestrune Icecast Peer\r\n"
                        "Ice-Genre: Test\r\nIce-Bitrate: " +
                        std::to_string(audio.bitrate_kbps) + "\r\n\r\n";
  std::string head;
  if (source.Connect(port_) && source.Send(request)) {
    head = source.ReceiveHead();
  }
  if (head.find(" 200 ") == std::string::npos) {
    *error = "icecast2 refused the source: " + head + ServerLog();
    Stop();
    return StartResult::kFailed;
  }
  // The client object hands its socket to the source thread.
  int fd = ::dup(source.Fd());
  source.Close();
  source_thread_ = std::thread([this, loop, fd] { SourceLoop(loop, fd); });
  if (!SetTitle(first_title, error)) {
    Stop();
    return StartResult::kFailed;
  }
  return StartResult::kStarted;
}

bool IcecastPeer::WriteConfig(std::string* error) {
  const bool root = ::geteuid() == 0;
  std::string owner;
  if (root) {
    passwd* user = ::getpwnam("icecast2");
    group* grp = ::getgrnam("icecast");
    if (user == nullptr || grp == nullptr) {
      *error = "running as root but the icecast2 user or icecast group is missing";
      return false;
    }
    // icecast2 refuses to run as root; it binds, then becomes this user, who must be able to
    // write its logs here.
    if (::chown(dir_.c_str(), user->pw_uid, grp->gr_gid) != 0) {
      *error = "cannot hand " + dir_.string() + " to icecast2";
      return false;
    }
    owner =
        "<security><chroot>0</chroot><changeowner><user>icecast2</user>"
        "<group>icecast</group></changeowner></security>";
  }
  std::ofstream out(dir_ / "icecast.xml");
  out << "<icecast>\n<location>loopback</location><admin>kestrune@localhost</admin>\n"
         "<limits><clients>32</clients><sources>2</sources><queue-size>524288</queue-size>"
         "<client-timeout>30</client-timeout><header-timeout>15</header-timeout>"
         "<source-timeout>10</source-timeout><burst-on-connect>1</burst-on-connect>"
         "<burst-size>65535</burst-size></limits>\n"
         "<authentication><source-password>"
      << kPassword << "</source-password><relay-password>" << kPassword
      << "</relay-password><admin-user>" << kAdminUser << "</admin-user><admin-password>"
      << kPassword
      << "</admin-password></authentication>\n"
         "<hostname>127.0.0.1</hostname>\n<listen-socket><port>"
      << port_
      << "</port><bind-address>127.0.0.1</bind-address></listen-socket>\n"
         "<fileserve>1</fileserve>\n<paths><basedir>/usr/share/icecast2</basedir><logdir>"
      << dir_.string()
      << "</logdir><webroot>/usr/share/icecast2/web</webroot>"
         "<adminroot>/usr/share/icecast2/admin</adminroot></paths>\n"
         "<logging><accesslog>access.log</accesslog><errorlog>error.log</errorlog>"
         "<loglevel>3</loglevel></logging>\n"
      << owner << "\n</icecast>\n";
  out.close();
  if (!out) {
    *error = "cannot write the icecast2 configuration";
    return false;
  }
  return true;
}

bool IcecastPeer::StartServer(std::string* error) {
  std::string binary(kBinary);
  std::string config = (dir_ / "icecast.xml").string();
  std::string output = (dir_ / "icecast.out").string();
  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  posix_spawn_file_actions_addopen(&actions, STDIN_FILENO, "/dev/null", O_RDONLY, 0);
  posix_spawn_file_actions_addopen(&actions, STDOUT_FILENO, output.c_str(),
                                   O_WRONLY | O_CREAT | O_TRUNC, 0644);
  posix_spawn_file_actions_adddup2(&actions, STDOUT_FILENO, STDERR_FILENO);
  std::string arg0 = "icecast2";
  std::string arg1 = "-c";
  char* argv[] = {arg0.data(), arg1.data(), config.data(), nullptr};
  int rc = ::posix_spawn(&pid_, binary.c_str(), &actions, nullptr, argv, environ);
  posix_spawn_file_actions_destroy(&actions);
  if (rc != 0) {
    pid_ = -1;
    *error = "cannot start " + binary;
    return false;
  }
  return true;
}

bool IcecastPeer::WaitForPort(std::string* error) {
  // icecast2 gives no sign of being ready other than accepting connections.
  for (int attempt = 0; attempt < 200; ++attempt) {
    LoopbackClient probe;
    if (probe.Connect(port_, milliseconds(100))) {
      return true;
    }
    int status = 0;
    if (::waitpid(pid_, &status, WNOHANG) == pid_) {
      pid_ = -1;
      *error = "icecast2 exited at start: " + ServerLog();
      return false;
    }
    if (stop_.Wait(milliseconds(50))) {
      break;
    }
  }
  *error = "icecast2 did not open its port: " + ServerLog();
  return false;
}

void IcecastPeer::SourceLoop(std::shared_ptr<const Mp3Loop> loop, int source_fd) {
  UniqueFd fd(source_fd);
  const double byte_rate = loop->format.bitrate_kbps * 125.0;
  const auto start = std::chrono::steady_clock::now();
  std::size_t sent = 0;
  std::size_t position = 0;
  constexpr std::size_t kBurst = 32768;
  constexpr std::size_t kPiece = 4096;
  while (!stop_.IsSignalled()) {
    double elapsed =
        std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
    double allowed = kBurst + byte_rate * elapsed - static_cast<double>(sent);
    if (allowed < kPiece) {
      stop_.Wait(milliseconds(static_cast<long>((kPiece - allowed) / byte_rate * 1000) + 1));
      continue;
    }
    std::size_t take = std::min(kPiece, loop->bytes.size() - position);
    pollfd pfd[2] = {{fd.Get(), POLLOUT, 0}, {stop_.Fd(), POLLIN, 0}};
    if (::poll(pfd, 2, -1) < 0 || (pfd[1].revents & POLLIN)) {
      return;
    }
    ssize_t n = ::send(fd.Get(), loop->bytes.data() + position, take, MSG_NOSIGNAL | MSG_DONTWAIT);
    if (n < 0 && errno != EAGAIN && errno != EINTR) {
      return;
    }
    if (n > 0) {
      sent += static_cast<std::size_t>(n);
      position = (position + static_cast<std::size_t>(n)) % loop->bytes.size();
    }
  }
}

bool IcecastPeer::SetTitle(std::string_view title, std::string* error) {
  std::string request = "GET /admin/metadata?mount=" + QueryEscape(kMount) +
                        "&mode=updinfo&song=" + QueryEscape(title) +
                        " HTTP/1.0\r\nHost: 127.0.0.1\r\nAuthorization: Basic " +
                        Base64(std::string(kAdminUser) + ":" + std::string(kPassword)) + "\r\n\r\n";
  // Icecast only takes metadata for a mount once its source has sent a first frame.
  std::string answer;
  for (int attempt = 0; attempt < 50; ++attempt) {
    answer = FetchRaw(port_, request, 65536);
    if (answer.find(" 200 ") != std::string::npos &&
        answer.find("<return>1</return>") != std::string::npos) {
      return true;
    }
    if (stop_.Wait(milliseconds(100))) {
      break;
    }
  }
  *error = "icecast2 did not take the title: " + answer;
  return false;
}

void IcecastPeer::Stop() {
  stop_.Signal();
  if (source_thread_.joinable()) {
    source_thread_.join();
  }
  if (pid_ > 0) {
    ::kill(pid_, SIGTERM);
    if (!WaitForExit(pid_, milliseconds(5000))) {
      ::kill(pid_, SIGKILL);
      ::waitpid(pid_, nullptr, 0);
    }
    pid_ = -1;
  }
  if (!dir_.empty()) {
    std::error_code ignored;
    std::filesystem::remove_all(dir_, ignored);
    dir_.clear();
  }
}

}  // namespace kestrune::testbed
