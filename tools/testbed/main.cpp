// kestrune-testbed: the local stations, station directory and podcast feeds on one loopback
// port, and optionally a real Icecast server beside them. Runs until SIGINT or SIGTERM.
#include <signal.h>

#include <charconv>
#include <cstdio>
#include <fstream>
#include <sstream>
#include <string>
#include <string_view>

#include "icecast_peer.h"
#include "test_bed.h"

namespace {

using kestrune::testbed::TestBedConfig;

constexpr long kDefaultTlsPort = 8443;

constexpr char kUsage[] =
    "usage: kestrune-testbed [--bind ADDRESS] [--port N] [--tls-port N] [--ca-file FILE]\n"
    "                        [--config FILE] [--catalogue FILE] [--icecast]\n"
    "  --bind ADDRESS    IPv4 address to listen on (default 127.0.0.1)\n"
    "  --port N          port to listen on; 0 picks a free one (default 8000)\n"
    "  --tls-port N      port of the same routes over TLS; 0 picks a free one (default 8443,\n"
    "                    or a free one with --port 0)\n"
    "  --ca-file FILE    where to write the CA certificate that clients must trust (default: a\n"
    "                    temporary file, named on start and removed on exit)\n"
    "  --config FILE     stations and settings instead of the built-in ones\n"
    "  --catalogue FILE  the directory's catalogue instead of the built-in one\n"
    "  --icecast         also start a real icecast2 with a live mount on a free port\n";

bool ReadFile(const char* path, std::string& text) {
  std::ifstream in(path, std::ios::binary);
  if (!in) {
    return false;
  }
  std::stringstream buffer;
  buffer << in.rdbuf();
  text = buffer.str();
  return true;
}

bool ParsePort(std::string_view value, long& port) {
  auto [end, ec] = std::from_chars(value.data(), value.data() + value.size(), port);
  return ec == std::errc() && end == value.data() + value.size() && port >= 0 && port <= 65535;
}

int Fail(const std::string& message) {
  std::fprintf(stderr, "kestrune-testbed: %s\n", message.c_str());
  return 1;
}

}  // namespace

int main(int argc, char** argv) {
  TestBedConfig config = kestrune::testbed::DefaultTestBedConfig();
  std::string bind;
  long port = -1;
  long tls_port = -1;
  std::string ca_file;
  std::string catalogue;
  bool icecast = false;
  for (int i = 1; i < argc; ++i) {
    std::string_view arg = argv[i];
    bool has_value = i + 1 < argc;
    if (arg == "--help" || arg == "-h") {
      std::fputs(kUsage, stdout);
      return 0;
    }
    if (arg == "--icecast") {
      icecast = true;
    } else if (arg == "--bind" && has_value) {
      bind = argv[++i];
    } else if ((arg == "--port" || arg == "--tls-port") && has_value) {
      std::string_view value = argv[++i];
      if (!ParsePort(value, arg == "--port" ? port : tls_port)) {
        return Fail("bad port: " + std::string(value));
      }
    } else if (arg == "--ca-file" && has_value) {
      ca_file = argv[++i];
    } else if (arg == "--config" && has_value) {
      std::string text;
      if (!ReadFile(argv[++i], text)) {
        return Fail(std::string("cannot read ") + argv[i]);
      }
      kestrune::testbed::ConfigResult parsed = kestrune::testbed::ParseTestBedConfig(text);
      if (!parsed) {
        return Fail(std::string(argv[i]) + ": " + parsed.error);
      }
      config = std::move(parsed.config);
    } else if (arg == "--catalogue" && has_value) {
      if (!ReadFile(argv[++i], catalogue)) {
        return Fail(std::string("cannot read ") + argv[i]);
      }
    } else {
      std::fputs(kUsage, stderr);
      return 2;
    }
  }
  if (!bind.empty()) {
    config.bind_address = bind;
  }
  if (port >= 0) {
    config.port = static_cast<std::uint16_t>(port);
  }
  if (tls_port >= 0) {
    config.tls_port = static_cast<std::uint16_t>(tls_port);
  } else if (config.tls_port == 0 && config.port != 0) {
    config.tls_port = kDefaultTlsPort;
  }
  config.ca_file = ca_file;
  if (!catalogue.empty()) {
    config.catalogue_text = catalogue;
  }

  // Every thread started from here on inherits the blocked signals, so only sigwait() sees them.
  sigset_t signals;
  sigemptyset(&signals);
  sigaddset(&signals, SIGINT);
  sigaddset(&signals, SIGTERM);
  pthread_sigmask(SIG_BLOCK, &signals, nullptr);

  std::string error;
  std::unique_ptr<kestrune::testbed::TestBed> bed =
      kestrune::testbed::TestBed::Start(std::move(config), &error);
  if (!bed) {
    return Fail(error);
  }
  std::printf("kestrune-testbed: serving on %s/\n", bed->Url("").c_str());
  std::printf("kestrune-testbed: serving over TLS on %s/\n", bed->SecureUrl("").c_str());
  std::printf("kestrune-testbed: CA certificate in %s (trust it with SSL_CERT_FILE)\n",
              bed->CaFile().c_str());
  for (const kestrune::testbed::TlsQuirk quirk : kestrune::testbed::kTlsQuirks) {
    std::printf("kestrune-testbed: bad TLS server %s at %s/\n",
                std::string(kestrune::testbed::TlsQuirkName(quirk)).c_str(),
                bed->TlsQuirkUrl(quirk, "").c_str());
  }
  std::printf("kestrune-testbed: request log at %s\n",
              bed->Url(kestrune::testbed::TestBed::kRequestLogPath).c_str());
  kestrune::testbed::IcecastPeer peer;
  if (icecast) {
    if (peer.Start(kestrune::testbed::AudioFormat{700.0, 44100, 2, 128}, "Icecast Peer - First",
                   &error) != kestrune::testbed::IcecastPeer::StartResult::kStarted) {
      return Fail("icecast: " + error);
    }
    std::printf("kestrune-testbed: icecast2 mount at %s (admin %s / %s)\n", peer.MountUrl().c_str(),
                std::string(peer.kAdminUser).c_str(), std::string(peer.kPassword).c_str());
  }
  std::fflush(stdout);

  int received = 0;
  sigwait(&signals, &received);
  std::printf("kestrune-testbed: stopping\n");
  peer.Stop();
  bed->Stop();
  return 0;
}
