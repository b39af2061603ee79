#include "icecast_peer.h"

#include <grp.h>
#include <poll.h>
#include <pwd.h>
#include <sys/socket.h>
#include <unistd.h>

#include <chrono>
#include <fstream>
#include <sstream>

#include "http_request.h"
#include "loopback_client.h"
#include "platform/unique_fd.h"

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
    std::ifstream in(dir_.Path() / name);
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
  stop_.Reset();
  if (!dir_.Make("kestrune-icecast-")) {
    *error = "cannot make a directory for icecast2";
    return StartResult::kFailed;
  }
  port_ = FreeLoopbackPort();
  std::shared_ptr<const FrameLoop> loop = EncodeMp3Loop(audio, error);
  if (port_ == 0 || !loop || !WriteConfig(error) ||
      !server_.Start(std::string(kBinary), {"-c", (dir_.Path() / "icecast.xml").string()},
                     dir_.Path() / "icecast.out", error) ||
      !server_.WaitForPort(port_, "icecast2", std::chrono::seconds(30), stop_, error)) {
    *error += ServerLog();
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
    if (::chown(dir_.Path().c_str(), user->pw_uid, grp->gr_gid) != 0) {
      *error = "cannot hand " + dir_.Path().string() + " to icecast2";
      return false;
    }
    owner =
        "<security><chroot>0</chroot><changeowner><user>icecast2</user>"
        "<group>icecast</group></changeowner></security>";
  }
  std::ofstream out(dir_.Path() / "icecast.xml");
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
      << dir_.Path().string()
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

void IcecastPeer::SourceLoop(std::shared_ptr<const FrameLoop> loop, int source_fd) {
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
  server_.Stop();
  dir_.Remove();
}

}  // namespace kestrune::testbed
