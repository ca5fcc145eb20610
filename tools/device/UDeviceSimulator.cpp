/*
 * Runs a simulated device against the service's stream port. Run opens the picture source once and
 * then loops over sessions. Each session opens a TDeviceLink (TCP, optionally TLS) and may send an
 * authentication packet and wait for its result. It then interleaves position text packets and
 * picture media packets on a schedule, and between them feeds whatever arrives into a
 * TDeviceStreamReader. All sessions share the FStats counters, the start time and the FStop flag,
 * so frame limits and durations span reconnects. Run maps the way the last session ended to a
 * DeviceExitCodes value and prints the summary.
 */
#include "UDeviceSimulator.h"

#include <arpa/inet.h>
#include <netdb.h>
#include <netinet/in.h>
#include <netinet/tcp.h>
#include <openssl/err.h>
#include <openssl/ssl.h>
#include <openssl/x509v3.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <charconv>
#include <cmath>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <optional>
#include <fstream>
#include <thread>

#include "UDeviceStreamReader.h"
#include "UMobileDevicePasswordManager.h"
#include "UStreamProtocol.h"

namespace roamlens {

namespace {

// Read only when --password is not on the command line; if the variable is set but empty, the
// password is empty.
constexpr char PasswordVariable[] = "ROAMLENS_DEVICE_PASSWORD";
// Caps each wait on the socket, so Finished, FStop and the login deadline are checked again at
// least this often.
constexpr uint32_t PollSliceMs = 100;

// Monotonic seconds; only differences are used (deadlines, schedule, duration), so the epoch does
// not matter.
double NowSeconds() {
  return std::chrono::duration<double>(std::chrono::steady_clock::now().time_since_epoch()).count();
}

bool IsAddressLiteral(const std::string& host) {
  in6_addr scratch{};
  return inet_pton(AF_INET, host.c_str(), &scratch) == 1 || inet_pton(AF_INET6, host.c_str(), &scratch) == 1;
}

// Takes the oldest queued OpenSSL error. When the queue is empty (as after some SSL_connect
// failures), the fixed text stands in, whichever call failed.
std::string OpenSslErrorText() {
  const unsigned long code = ERR_get_error();
  if (code == 0) return "TLS handshake failed";
  char text[256];
  ERR_error_string_n(code, text, sizeof(text));
  return text;
}

// One blocking TCP connection, plain or TLS.
class TDeviceLink {
public:
  TDeviceLink() = default;
  TDeviceLink(const TDeviceLink&) = delete;
  TDeviceLink& operator=(const TDeviceLink&) = delete;
  ~TDeviceLink() { Close(); }

  // Tries each resolved address in order until one connects. The error then holds the errno of the
  // last failed socket or connect call. The loop relies on FSocket being -1 on entry; an open link
  // would skip every address.
  bool Open(const TDeviceSimulatorOptions& options, std::string& error) {
    addrinfo hints{};
    hints.ai_family = AF_UNSPEC;
    hints.ai_socktype = SOCK_STREAM;
    addrinfo* found = nullptr;
    const std::string port = std::to_string(options.Port);
    const int rc = getaddrinfo(options.Host.c_str(), port.c_str(), &hints, &found);
    if (rc != 0) {
      error = gai_strerror(rc);
      return false;
    }
    int lastErrno = ECONNREFUSED;
    for (addrinfo* a = found; a && FSocket < 0; a = a->ai_next) {
      const int s = ::socket(a->ai_family, a->ai_socktype | SOCK_CLOEXEC, a->ai_protocol);
      if (s < 0) {
        lastErrno = errno;
        continue;
      }
      if (::connect(s, a->ai_addr, a->ai_addrlen) == 0) {
        FSocket = s;
      } else {
        lastErrno = errno;
        ::close(s);
      }
    }
    freeaddrinfo(found);
    if (FSocket < 0) {
      error = std::strerror(lastErrno);
      return false;
    }
    // Turns off Nagle so small packets such as the login and positions go out at once; a failure
    // here is ignored.
    const int on = 1;
    ::setsockopt(FSocket, IPPROTO_TCP, TCP_NODELAY, &on, sizeof(on));
    // Close also frees the SSL objects StartTls may have created before failing, leaving the link
    // empty.
    if (options.Tls && !StartTls(options, error)) {
      Close();
      return false;
    }
    return true;
  }

  // Safe to call repeatedly, and the destructor calls it. The SSL object goes before its context,
  // and the socket it wraps is closed last.
  void Close() {
    if (FSsl) {
      SSL_shutdown(FSsl);
      SSL_free(FSsl);
      FSsl = nullptr;
    }
    if (FContext) {
      SSL_CTX_free(FContext);
      FContext = nullptr;
    }
    if (FSocket >= 0) {
      ::close(FSocket);
      FSocket = -1;
    }
  }

  // Loops until every byte is out; any failure returns false after a possibly partial write.
  // SSL_write takes an int, so each call sends at most 1 GiB. Plain sends retry on EINTR and use
  // MSG_NOSIGNAL, so a closed peer gives an error rather than SIGPIPE.
  bool WriteAll(const uint8_t* data, size_t len) {
    while (len > 0) {
      ssize_t n;
      if (FSsl) {
        const int chunk = static_cast<int>(std::min<size_t>(len, 1 << 30));
        n = SSL_write(FSsl, data, chunk);
        if (n <= 0) return false;
      } else {
        n = ::send(FSocket, data, len, MSG_NOSIGNAL);
        if (n < 0 && errno == EINTR) continue;
        if (n <= 0) return false;
      }
      data += n;
      len -= static_cast<size_t>(n);
    }
    return true;
  }

  // True when bytes can be read now (or the peer closed); waits at most TimeoutMs.
  bool WaitReadable(uint32_t timeoutMs) {
    // Bytes OpenSSL has already decrypted are invisible to poll on the socket, so they are checked
    // first. A poll timeout or poll error gives false; a hang-up or socket error makes poll return
    // positive, so the following Read reports the end.
    if (FSsl && SSL_pending(FSsl) > 0) return true;
    pollfd p{FSocket, POLLIN, 0};
    return ::poll(&p, 1, static_cast<int>(timeoutMs)) > 0;
  }

  // Bytes read, 0 when the peer closed, -1 on an error.
  ssize_t Read(uint8_t* buffer, size_t len) {
    // Only a clean TLS close (close_notify) counts as 0; every other SSL_read failure, including a
    // bare TCP close, gives -1.
    if (FSsl) {
      const int n = SSL_read(FSsl, buffer, static_cast<int>(std::min<size_t>(len, 1 << 30)));
      if (n > 0) return n;
      return SSL_get_error(FSsl, n) == SSL_ERROR_ZERO_RETURN ? 0 : -1;
    }
    for (;;) {
      const ssize_t n = ::recv(FSocket, buffer, len, 0);
      if (n < 0 && errno == EINTR) continue;
      return n;
    }
  }

private:
  // Requires TLS 1.2 or newer. With a CA file, the peer must present a chain to those certificates
  // that matches the host name or IP. SNI is sent only for names, because it cannot carry address
  // literals. On failure FContext and FSsl may stay set; Open's Close frees them.
  bool StartTls(const TDeviceSimulatorOptions& options, std::string& error) {
    FContext = SSL_CTX_new(TLS_client_method());
    if (!FContext) {
      error = OpenSslErrorText();
      return false;
    }
    SSL_CTX_set_min_proto_version(FContext, TLS1_2_VERSION);
    if (!options.TlsCaFile.empty()) {
      if (SSL_CTX_load_verify_locations(FContext, options.TlsCaFile.c_str(), nullptr) != 1) {
        error = "cannot read the certificates of " + options.TlsCaFile;
        return false;
      }
      SSL_CTX_set_verify(FContext, SSL_VERIFY_PEER, nullptr);
    }
    FSsl = SSL_new(FContext);
    if (!FSsl || SSL_set_fd(FSsl, FSocket) != 1) {
      error = OpenSslErrorText();
      return false;
    }
    const bool literal = IsAddressLiteral(options.Host);
    if (!literal) SSL_set_tlsext_host_name(FSsl, options.Host.c_str());
    if (!options.TlsCaFile.empty()) {
      X509_VERIFY_PARAM* param = SSL_get0_param(FSsl);
      if (literal)
        X509_VERIFY_PARAM_set1_ip_asc(param, options.Host.c_str());
      else
        X509_VERIFY_PARAM_set1_host(param, options.Host.c_str(), 0);
    }
    if (SSL_connect(FSsl) != 1) {
      error = OpenSslErrorText();
      return false;
    }
    return true;
  }

  // -1 means no connection. A non-null FSsl switches WriteAll, Read and WaitReadable to TLS.
  int FSocket = -1;
  SSL_CTX* FContext = nullptr;
  SSL* FSsl = nullptr;
};

// The whole text must be decimal digits. from_chars rejects an empty string, a sign and spaces.
// "8652x" fails, and so does "70000" with max 65535. value is left untouched on failure.
bool ParseUnsigned(const std::string& text, uint64_t max, uint64_t& value) {
  uint64_t v = 0;
  const auto [end, ec] = std::from_chars(text.data(), text.data() + text.size(), v);
  if (ec != std::errc() || end != text.data() + text.size() || v > max) return false;
  value = v;
  return true;
}

// strtod skips leading spaces and accepts forms like "1e3" or hex, but trailing characters,
// overflow and inf or nan are refused. value changes only on success.
bool ParseDouble(const std::string& text, double& value) {
  if (text.empty()) return false;
  char* end = nullptr;
  errno = 0;
  const double v = std::strtod(text.c_str(), &end);
  if (errno != 0 || end != text.c_str() + text.size() || !std::isfinite(v)) return false;
  value = v;
  return true;
}

}  // namespace

std::string DeviceSimulatorUsage() {
  return "Usage: roamlens-device --device NAME [options]\n"
         "A simulated mobile device: logs in on the service's stream port, sends drawn pictures, its\n"
         "position, and takes in the audio the service sends back.\n"
         "\n"
         "Connection:\n"
         "  --host HOST               service address (default 127.0.0.1)\n"
         "  --port PORT               stream port (default 8652; the TLS stream port is 8452 by default)\n"
         "  --tls                     speak TLS\n"
         "  --tls-ca FILE             verify the service's certificate against these PEM certificates\n"
         "                            (without it a TLS service is not verified)\n"
         "  --device NAME             registered device name (required)\n"
         "  --password TEXT           device password; default: the ROAMLENS_DEVICE_PASSWORD variable, else none\n"
         "  --skip-login              send pictures without logging in first\n"
         "  --login-timeout MS        wait this long for the login answer (default 5000)\n"
         "  --reconnect               connect again when the connection is refused or drops\n"
         "  --reconnect-delay MS      pause before connecting again (default 1000)\n"
         "\n"
         "Pictures:\n"
         "  --codec jpeg|h264         picture format (default jpeg)\n"
         "  --fps N                   pictures per second (default 10)\n"
         "  --frames N                stop after N pictures (default: no limit)\n"
         "  --duration SECONDS        stop after this time (default: no limit)\n"
         "  --width N, --height N     picture size (default 640 x 480)\n"
         "  --quality N               encoder quality 1-100 (default 70)\n"
         "  --detail N                background grain 0-100; more grain, larger pictures (default 0)\n"
         "\n"
         "Position and audio:\n"
         "  --position LAT,LONG       report this position after the login\n"
         "  --position-interval MS    report it again this often (default 5000; 0: once)\n"
         "  --save-sent DIR           also write every picture sent to DIR (sent-000001.jpg, ...)\n"
         "  --audio-out FILE          append the PCM audio received to FILE (else one line per packet)\n"
         "  --results                 print every result packet\n"
         "  --quiet                   print only errors and the summary\n"
         "  --help                    this text\n"
         "\n"
         "Exit codes: 0 done, 1 usage, 2 cannot connect, 3 login refused, 4 connection lost, 5 encoder failed.\n";
}

// Accepts "--name value" and "--name=value"; the '=' split applies only to arguments starting with
// "--". A later option overrides an earlier one. A value is taken as given, even when it starts
// with "--". --help returns false at once with Help set, so callers must test Help before using
// Error. After the loop: the device name is required, the environment password fills in only when
// --password is absent, the label defaults to the device name, and FrameRate is the whole part of
// --fps, at least 1 (0.5 gives 1, 12.7 gives 12).
bool ParseDeviceSimulatorOptions(const std::vector<std::string>& Args, TDeviceSimulatorOptions& Options, bool& Help,
                                 std::string& Error) {
  Help = false;
  bool passwordGiven = false;
  for (size_t i = 0; i < Args.size(); ++i) {
    std::string name = Args[i];
    std::string value;
    bool inlineValue = false;
    if (const size_t eq = name.find('='); name.rfind("--", 0) == 0 && eq != std::string::npos) {
      value = name.substr(eq + 1);
      name = name.substr(0, eq);
      inlineValue = true;
    }
    // Without an inline value, consumes the next argument by advancing the loop index.
    auto needValue = [&]() -> bool {
      if (inlineValue) return true;
      if (i + 1 >= Args.size()) {
        Error = name + " needs a value";
        return false;
      }
      value = Args[++i];
      return true;
    };
    auto unsignedValue = [&](uint64_t max, uint64_t& out) -> bool {
      if (!needValue()) return false;
      if (!ParseUnsigned(value, max, out)) {
        Error = name + ": not a number from 0 to " + std::to_string(max) + ": " + value;
        return false;
      }
      return true;
    };
    // Shared scratch for the range-checked numbers; each branch narrows it after its own bound
    // check.
    uint64_t n = 0;
    if (name == "--help" || name == "-h") {
      Help = true;
      return false;
    } else if (name == "--host") {
      if (!needValue()) return false;
      Options.Host = value;
    } else if (name == "--port") {
      if (!unsignedValue(65535, n)) return false;
      Options.Port = static_cast<uint16_t>(n);
    } else if (name == "--tls") {
      Options.Tls = true;
    } else if (name == "--tls-ca") {
      if (!needValue()) return false;
      Options.TlsCaFile = value;
    } else if (name == "--device") {
      if (!needValue()) return false;
      Options.DeviceName = value;
    } else if (name == "--password") {
      if (!needValue()) return false;
      Options.Password = value;
      passwordGiven = true;
    } else if (name == "--skip-login") {
      Options.SkipLogin = true;
    } else if (name == "--login-timeout") {
      if (!unsignedValue(3600000, n)) return false;
      Options.LoginTimeoutMs = static_cast<uint32_t>(n);
    } else if (name == "--reconnect") {
      Options.Reconnect = true;
    } else if (name == "--reconnect-delay") {
      if (!unsignedValue(3600000, n)) return false;
      Options.ReconnectDelayMs = static_cast<uint32_t>(n);
    } else if (name == "--codec") {
      if (!needValue()) return false;
      if (value == "jpeg") {
        Options.Picture.Codec = TDevicePictureCodec::pcJPEG;
      } else if (value == "h264") {
        Options.Picture.Codec = TDevicePictureCodec::pcH264;
      } else {
        Error = "--codec: jpeg or h264, not " + value;
        return false;
      }
    } else if (name == "--fps") {
      if (!needValue()) return false;
      // Accepts more than 0 and up to 1000; "0.5" means one picture every two seconds.
      if (!ParseDouble(value, Options.FramesPerSecond) || Options.FramesPerSecond <= 0 || Options.FramesPerSecond > 1000) {
        Error = "--fps: a number above 0 and up to 1000, not " + value;
        return false;
      }
    } else if (name == "--frames") {
      // Parses straight into FrameCount; 0 keeps it unlimited.
      if (!unsignedValue(UINT64_MAX, Options.FrameCount)) return false;
    } else if (name == "--duration") {
      if (!needValue()) return false;
      if (!ParseDouble(value, Options.DurationSeconds) || Options.DurationSeconds < 0) {
        Error = "--duration: seconds, not " + value;
        return false;
      }
    } else if (name == "--width") {
      if (!unsignedValue(4096, n)) return false;
      Options.Picture.Width = static_cast<int32_t>(n);
    } else if (name == "--height") {
      if (!unsignedValue(4096, n)) return false;
      Options.Picture.Height = static_cast<int32_t>(n);
    } else if (name == "--quality") {
      if (!unsignedValue(100, n)) return false;
      Options.Picture.Quality = static_cast<int32_t>(n);
    } else if (name == "--detail") {
      if (!unsignedValue(100, n)) return false;
      Options.Picture.Detail = static_cast<int32_t>(n);
    } else if (name == "--position") {
      if (!needValue()) return false;
      // Splits at the first comma: "48.1,11.5" gives latitude 48.1 and longitude 11.5. "1,2,3"
      // fails because "2,3" is not a number.
      const size_t comma = value.find(',');
      if (comma == std::string::npos || !ParseDouble(value.substr(0, comma), Options.Latitude) ||
          !ParseDouble(value.substr(comma + 1), Options.Longitude) || std::abs(Options.Latitude) > 90 ||
          std::abs(Options.Longitude) > 180) {
        Error = "--position: LAT,LONG in degrees, not " + value;
        return false;
      }
      Options.SendPosition = true;
    } else if (name == "--position-interval") {
      if (!unsignedValue(86400000, n)) return false;
      Options.PositionIntervalMs = static_cast<uint32_t>(n);
    } else if (name == "--save-sent") {
      if (!needValue()) return false;
      Options.SaveSentFolder = value;
    } else if (name == "--audio-out") {
      if (!needValue()) return false;
      Options.AudioFile = value;
    } else if (name == "--results") {
      Options.PrintResults = true;
    } else if (name == "--quiet") {
      Options.Quiet = true;
    } else {
      Error = "unknown option " + name + " (see --help)";
      return false;
    }
  }
  if (Options.DeviceName.empty()) {
    Error = "--device NAME is required (see --help)";
    return false;
  }
  if (!passwordGiven) {
    if (const char* env = std::getenv(PasswordVariable)) Options.Password = env;
  }
  if (Options.Picture.Label.empty()) Options.Picture.Label = Options.DeviceName;
  Options.Picture.FrameRate = static_cast<int32_t>(std::max(1.0, Options.FramesPerSecond));
  return true;
}

TDeviceSimulator::TDeviceSimulator(TDeviceSimulatorOptions Options) : FOptions(std::move(Options)) {}

// Counts frames and time over the whole run, not per session: FStartSeconds is set once in Run and
// FramesSent is never reset.
bool TDeviceSimulator::Finished() const {
  if (FStop.load()) return true;
  if (FOptions.FrameCount > 0 && FStats.FramesSent >= FOptions.FrameCount) return true;
  return FOptions.DurationSeconds > 0 && NowSeconds() - FStartSeconds >= FOptions.DurationSeconds;
}

// Sleeps in 20 ms steps, so Stop or the end of the duration cuts the pause short. False means the
// run finished during the pause.
bool TDeviceSimulator::WaitBeforeRetry() {
  const double until = NowSeconds() + FOptions.ReconnectDelayMs / 1000.0;
  while (!Finished() && NowSeconds() < until) std::this_thread::sleep_for(std::chrono::milliseconds(20));
  return !Finished();
}

// Runs one connection from connect to its end. The link's destructor closes it on every return.
// The audio file is reopened in append mode for each session, so reconnects keep adding to it. The
// reader and its callbacks capture locals by reference and live only for this call.
TDeviceSimulator::TSessionEnd TDeviceSimulator::RunSession(TDevicePictureSource& Pictures) {
  const std::string target = FOptions.Host + ":" + std::to_string(FOptions.Port);
  TDeviceLink link;
  std::string error;
  if (!link.Open(FOptions, error)) {
    std::fprintf(stderr, "roamlens-device: cannot connect to %s: %s\n", target.c_str(), error.c_str());
    return TSessionEnd::seConnectFailed;
  }
  ++FStats.Connections;
  if (!FOptions.Quiet) std::printf("connected to %s%s\n", target.c_str(), FOptions.Tls ? " (TLS)" : "");

  int loginResult = -1;
  std::unique_ptr<std::FILE, int (*)(std::FILE*)> audioFile(nullptr, &std::fclose);
  if (!FOptions.AudioFile.empty()) {
    audioFile.reset(std::fopen(FOptions.AudioFile.c_str(), "ab"));
    if (!audioFile) std::fprintf(stderr, "roamlens-device: cannot write %s: %s\n", FOptions.AudioFile.c_str(), std::strerror(errno));
  }
  TDeviceStreamReader reader;
  // Codes 0 to 2 are counted in Results by index and larger ones in OtherResults. Every
  // authentication result overwrites loginResult, including one arriving later in the session.
  reader.OnResult = [&](uint8_t command, uint8_t code) {
    if (code < 3)
      ++FStats.Results[code];
    else
      ++FStats.OtherResults;
    if (command == StreamResults::CommandAuth) loginResult = code;
    if (FOptions.PrintResults) std::printf("result: command %u code %u\n", command, code);
  };
  reader.OnAudio = [&](uint16_t format, const uint8_t* data, size_t len) {
    ++FStats.AudioPackets;
    FStats.AudioBytes += len;
    if (audioFile) {
      std::fwrite(data, 1, len, audioFile.get());
    } else if (!FOptions.Quiet) {
      std::printf("audio: %zu bytes (format %u)\n", len, format);
    }
  };
  // Holds the bytes of a packet that is not complete yet, across pump calls.
  TBytes inbound;
  // Reads what has arrived into the reader; false when the connection ended or spoke nonsense.
  auto pump = [&](uint32_t waitMs) -> bool {
    if (!link.WaitReadable(waitMs)) return true;
    uint8_t chunk[65536];
    const ssize_t n = link.Read(chunk, sizeof(chunk));
    if (n <= 0) {
      std::fprintf(stderr, "roamlens-device: %s\n", n == 0 ? "the service closed the connection" : "the connection failed");
      return false;
    }
    inbound.insert(inbound.end(), chunk, chunk + n);
    const int64_t used = reader.InputData(inbound.data(), inbound.size());
    if (used < 0) {
      std::fprintf(stderr, "roamlens-device: the service sent bytes that are not the stream protocol\n");
      return false;
    }
    inbound.erase(inbound.begin(), inbound.begin() + used);
    return true;
  };

  // The outcome of a login answer: nothing to do for an acceptance.
  auto loginEnd = [&]() -> std::optional<TSessionEnd> {
    // A negative loginResult means no answer has arrived yet.
    if (loginResult == StreamResults::Accepted || loginResult < 0) return std::nullopt;
    std::fprintf(stderr, "roamlens-device: login of %s %s\n", FOptions.DeviceName.c_str(),
                 loginResult == StreamResults::WrongPassword ? "refused: wrong password"
                                                             : "refused: unknown, inactive or already streaming");
    return loginResult == StreamResults::WrongPassword ? TSessionEnd::seWrongPassword : TSessionEnd::seRefused;
  };

  // Only the login digest goes out. It is copied into a StreamPasswordSize array, so the digest
  // must not be longer than that.
  if (!FOptions.SkipLogin) {
    const TMobileDeviceLoginDigest digest = TMobileDevicePasswordManager::MakeLoginDigest(FOptions.Password);
    uint8_t raw[StreamPasswordSize];
    std::copy(digest.begin(), digest.end(), raw);
    const TBytes auth = BuildStreamAuthPacket(FOptions.DeviceName, raw);
    if (!link.WriteAll(auth.data(), auth.size())) {
      std::fprintf(stderr, "roamlens-device: the connection dropped during the login\n");
      return TSessionEnd::seLost;
    }
    const double deadline = NowSeconds() + FOptions.LoginTimeoutMs / 1000.0;
    // When Stop arrives before any answer, loginEnd yields nothing and the stream loop below exits
    // at once with seDone.
    while (loginResult < 0 && !FStop.load()) {
      if (NowSeconds() >= deadline) {
        std::fprintf(stderr, "roamlens-device: no login answer within %u ms\n", FOptions.LoginTimeoutMs);
        return TSessionEnd::seLost;
      }
      // If the refusal arrived in the same read as the close, the refusal decides the outcome;
      // otherwise the session counts as lost.
      if (!pump(PollSliceMs)) return loginEnd().value_or(TSessionEnd::seLost);
    }
    if (auto end = loginEnd()) return *end;
    if (loginResult == StreamResults::Accepted && !FOptions.Quiet) std::printf("login accepted\n");
  }

  // At --fps 10 the period is 0.1 s. The first picture, and the first position when one is set, go
  // out right away.
  const double period = 1.0 / FOptions.FramesPerSecond;
  double nextFrame = NowSeconds();
  // -1 means no position report is due.
  double nextPosition = FOptions.SendPosition ? nextFrame : -1;
  TBytes frame;
  while (!Finished()) {
    double now = NowSeconds();
    if (nextPosition >= 0 && now >= nextPosition) {
      char json[96];
      std::snprintf(json, sizeof(json), "{\"lat\":%.6f,\"long\":%.6f}", FOptions.Latitude, FOptions.Longitude);
      const TBytes packet = BuildStreamTextPacket(json);
      if (!link.WriteAll(packet.data(), packet.size())) {
        std::fprintf(stderr, "roamlens-device: the connection dropped\n");
        return TSessionEnd::seLost;
      }
      ++FStats.PositionsSent;
      // An interval of 0 sends one position per connection.
      nextPosition = FOptions.PositionIntervalMs == 0 ? -1 : now + FOptions.PositionIntervalMs / 1000.0;
    }
    if (now >= nextFrame) {
      uint16_t format = 0;
      // False ends the session as an encoder failure. True with no bytes is a held-back picture:
      // nothing is sent or counted, but the schedule still advances.
      if (!Pictures.Next(format, frame)) {
        std::fprintf(stderr, "roamlens-device: the %s encoder failed\n", Pictures.EncoderName().c_str());
        return TSessionEnd::seEncoderFailed;
      }
      if (!frame.empty()) {
        const TBytes packet = BuildStreamMediaPacket(FOptions.DeviceName, smtVideo, format, frame.data(), frame.size());
        if (!link.WriteAll(packet.data(), packet.size())) {
          std::fprintf(stderr, "roamlens-device: the connection dropped\n");
          return TSessionEnd::seLost;
        }
        ++FStats.FramesSent;
        FStats.FrameBytesSent += frame.size();
        // Runs after the counter is incremented, so the first file is sent-000001.
        if (!FOptions.SaveSentFolder.empty()) SaveSentPicture(frame, format);
      }
      nextFrame += period;
      // A sender that fell behind by more than a picture starts the schedule again instead of bursting.
      if (NowSeconds() - nextFrame > period) nextFrame = NowSeconds() + period;
      // Ends the session if an authentication result other than acceptance has been read.
      if (auto end = loginEnd()) return *end;
      continue;
    }
    now = NowSeconds();
    double wake = nextFrame;
    if (nextPosition >= 0) wake = std::min(wake, nextPosition);
    // Sleeps until the next frame or position, but at most PollSliceMs: a frame due in 0.037 s
    // gives 37 ms, one due in 2 s gives 100 ms, and an overdue one gives 0.
    const uint32_t waitMs = static_cast<uint32_t>(std::clamp((wake - now) * 1000.0, 0.0, double(PollSliceMs)));
    if (!pump(waitMs)) return loginEnd().value_or(TSessionEnd::seLost);
    if (auto end = loginEnd()) return *end;
  }
  return TSessionEnd::seDone;
}

// The picture source is opened once and shared by every session, so its frame numbering continues
// across reconnects. Finished ends, encoder failures and wrong passwords stop the run. A plain
// refusal or a lost or failed connection reconnects with --reconnect while the run is not
// finished. A stop during a session exits with Ok.
int TDeviceSimulator::Run() {
  FStartSeconds = NowSeconds();
  TDevicePictureSource pictures(FOptions.Picture);
  std::string error;
  if (!pictures.Open(error)) {
    std::fprintf(stderr, "roamlens-device: %s\n", error.c_str());
    return DeviceExitCodes::EncoderFailed;
  }
  // The encoder name comes from the picture source after Open.
  if (!FOptions.Quiet) std::printf("device %s, %s pictures, %g per second\n", FOptions.DeviceName.c_str(), pictures.EncoderName().c_str(), FOptions.FramesPerSecond);
  if (FOptions.Tls && FOptions.TlsCaFile.empty())
    std::fprintf(stderr, "roamlens-device: warning: the service's TLS certificate is not verified (see --tls-ca)\n");

  int code = DeviceExitCodes::Ok;
  for (;;) {
    const TSessionEnd end = RunSession(pictures);
    if (end == TSessionEnd::seDone) break;
    if (end == TSessionEnd::seEncoderFailed) {
      code = DeviceExitCodes::EncoderFailed;
      break;
    }
    if (end == TSessionEnd::seWrongPassword) {
      code = DeviceExitCodes::LoginRefused;
      break;
    }
    if (FOptions.Reconnect && !Finished()) {
      if (!FOptions.Quiet) std::printf("connecting again in %u ms\n", FOptions.ReconnectDelayMs);
      if (WaitBeforeRetry()) continue;
      break;
    }
    if (FStop.load()) break;
    code = end == TSessionEnd::seConnectFailed ? DeviceExitCodes::ConnectFailed
           : end == TSessionEnd::seRefused     ? DeviceExitCodes::LoginRefused
                                               : DeviceExitCodes::ConnectionLost;
    break;
  }
  PrintSummary();
  return code;
}

void TDeviceSimulator::SaveSentPicture(const TBytes& Picture, uint16_t Format) const {
  char name[64];
  std::snprintf(name, sizeof(name), "/sent-%06llu.%s", static_cast<unsigned long long>(FStats.FramesSent),
                Format == StreamFormats::VideoJPEG ? "jpg" : "h264");
  std::ofstream(FOptions.SaveSentFolder + name, std::ios::binary)
      .write(reinterpret_cast<const char*>(Picture.data()), static_cast<std::streamsize>(Picture.size()));
}

// Printed even with --quiet. Results[0..2] are the result codes 0, 1 and 2 as counted by OnResult.
// The flush makes the line appear before the process exits.
void TDeviceSimulator::PrintSummary() const {
  std::printf(
      "summary: connections %llu, pictures %llu (%llu bytes), positions %llu, audio packets %llu (%llu bytes), "
      "results accepted %llu refused %llu wrong-password %llu other %llu\n",
      static_cast<unsigned long long>(FStats.Connections), static_cast<unsigned long long>(FStats.FramesSent),
      static_cast<unsigned long long>(FStats.FrameBytesSent), static_cast<unsigned long long>(FStats.PositionsSent),
      static_cast<unsigned long long>(FStats.AudioPackets), static_cast<unsigned long long>(FStats.AudioBytes),
      static_cast<unsigned long long>(FStats.Results[0]), static_cast<unsigned long long>(FStats.Results[1]),
      static_cast<unsigned long long>(FStats.Results[2]), static_cast<unsigned long long>(FStats.OtherResults));
  std::fflush(stdout);
}

}  // namespace roamlens
