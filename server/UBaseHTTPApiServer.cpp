/*
 * Runs an HTTP API on THTTPServerCore, loading TLS key material into the settings and falling back
 * to plain HTTP when a TLS start fails. Each request goes through CommandGet, which splits the
 * decoded path into segments. CommandGet serves session creation and session checks itself and
 * passes other commands to the virtual Dispatch, after a session check when AuthRequired is set. A
 * client gets a session ID and nonce from CreateAuthSession and proves itself with the hash of
 * nonce, user name and password, which RunSessionCheck verifies under the session list's lock. The
 * multipart helpers write each part as a boundary head followed by the data in one gather write.
 */
#include "UBaseHTTPApiServer.h"

#include <openssl/crypto.h>
#include <unistd.h>

#include <charconv>
#include <fstream>

#include "UFuncoes.h"
#include "UFuncoesCrypt.h"
#include "UHTTPProtocol.h"
#include "UHTTPServerCore.h"
#include "ULibraryLoader.h"
#include "USSLContext.h"
#include "USSLKeyStore.h"
#include "UResponseParameters.h"
#include "UText.h"
#include "UURLUtils.h"

namespace roamlens {

namespace {

constexpr std::string_view PathCreateAuthSession = "CreateAuthSession";
constexpr std::string_view PathAuthentication = "Authentication";
constexpr std::string_view PathTelvarisAuthentication = "TelvarisAuthentication";
constexpr std::string_view ParamAuthData = "AuthData";
constexpr std::string_view ParamAuthSession = "AuthSession";
constexpr std::string_view ParamID = "ID";
constexpr std::string_view ParamNonce = "NONCE";
constexpr std::string_view AnswerBadRequest = "Bad Request";
constexpr std::string_view AnswerInvalidSessionID = "Invalid session ID";
constexpr std::string_view AnswerInvalidSessionAuth = "Invalid session auth";
constexpr std::string_view AnswerOK = "OK";
constexpr std::string_view MultipartContentType = "multipart/x-mixed-replace; boundary=";
constexpr std::string_view CRLF = "\r\n";
// 1 MiB; a larger PEM file reads as empty.
constexpr size_t MaxPEMFileSize = 1024 * 1024;

// Non-standard statuses, used for an unknown session ID and for a wrong digest.
constexpr int StatusInvalidSession = 498;
constexpr int StatusInvalidAuth = 499;

// A whole PEM file; empty when it is missing, unreadable or implausibly large.
std::string ReadPEMFile(const std::string& path) {
  std::ifstream file(path, std::ios::binary);
  if (!file) return {};
  std::string text;
  char chunk[4096];
  // The loop also runs for the last, partial chunk, because gcount is then above zero; a file of 1
  // MiB plus one byte returns empty.
  while (file.read(chunk, sizeof(chunk)) || file.gcount() > 0) {
    text.append(chunk, static_cast<size_t>(file.gcount()));
    if (text.size() > MaxPEMFileSize) return {};
  }
  return text;
}

// The TLS key material of the keys folder (the program folder when it holds none of the key
// files), read into memory: the certificate store when it can be read, else the plain PEM files.
// Nothing is unpacked to temporary files.
void LoadKeyMaterial(const std::string& keysDir, THTTPServerSettings& settings) {
  std::string dir = NormalizeDirectoryPath(keysDir);
  bool holdsKeys = false;
  // One existing key file is enough to use the folder; an empty folder path never counts, so the
  // program folder is used then.
  for (const char* name : {SSSLCertificateFile, SSSLKeyFile, SSSLCertFile, SSSLRootCertFile}) {
    if (!dir.empty() && access((dir + name).c_str(), F_OK) == 0) holdsKeys = true;
  }
  if (!holdsKeys) dir = GetModuleDirectory();
  TBytes key;
  TBytes cert;
  TBytes root;
  if (TSSLKeyStore::ReadCertificateFileData(dir + SSSLCertificateFile, key, cert, root)) {
    settings.PrivateKeyPEM.assign(key.begin(), key.end());
    settings.CertificatePEM.assign(cert.begin(), cert.end());
    settings.CAPEM.assign(root.begin(), root.end());
    // Only the private key buffer is wiped once it has been copied into the settings.
    OPENSSL_cleanse(key.data(), key.size());
    return;
  }
  // When the store cannot be read, each PEM file that is missing or too large becomes an empty
  // string.
  settings.CertificatePEM = ReadPEMFile(dir + SSSLCertFile);
  settings.PrivateKeyPEM = ReadPEMFile(dir + SSSLKeyFile);
  settings.CAPEM = ReadPEMFile(dir + SSSLRootCertFile);
}

bool ParseInt32(std::string_view text, int32_t& value) {
  // Example: "+12" gives 12 and "-3" gives -3, while "", "+" and "12a" fail, because the whole
  // text must be consumed.
  if (!text.empty() && text.front() == '+') text.remove_prefix(1);
  auto [end, ec] = std::from_chars(text.data(), text.data() + text.size(), value);
  return !text.empty() && ec == std::errc() && end == text.data() + text.size();
}

// Equal ignoring the case of A-Z, in a time that does not depend on where they differ.
bool SameDigestIgnoringCase(std::string_view a, std::string_view b) {
  if (a.size() != b.size()) return false;
  unsigned char difference = 0;
  for (size_t i = 0; i < a.size(); ++i) {
    // Only A-Z are folded, so a hexadecimal digest matches in either case, as "ab12" matches
    // "AB12".
    difference |= static_cast<unsigned char>(UpCaseAscii(a[i]) ^ UpCaseAscii(b[i]));
  }
  return difference == 0;
}

void Answer(THTTPServerResponse& response, int status, std::string_view body) {
  response.ResponseNo = status;
  response.ContentText = std::string(body);
}

}  // namespace

TBaseHTTPApiServer::TBaseHTTPApiServer(TSharedTimerEngine* TimerEngine)
    : FSessions(std::make_unique<THTTPAuthSessionList>(TimerEngine)) {}

TBaseHTTPApiServer::~TBaseHTTPApiServer() {
  // The connection threads end before the sessions they may use go.
  Stop();
  FSessions.reset();
}

void TBaseHTTPApiServer::SetActive(bool Value) {
  // Setting the current state again does nothing.
  if (Value == FActive) return;
  if (Value) {
    // TLS is used exactly when an SSL port is set.
    Start(SSLPort > 0);
  } else {
    Stop();
  }
}

void TBaseHTTPApiServer::Start(bool UseTLS) {
  // If the first start fails, the server is stopped, and only a TLS start is retried as plain
  // HTTP; after a second failure the server stays stopped with FActive false.
  if (StartServer(UseTLS)) return;
  Stop();
  if (UseTLS && StartServer(false)) return;
  Stop();
}

bool TBaseHTTPApiServer::StartServer(bool UseTLS) {
  // Any running server is destroyed before its replacement is built.
  Stop();
  THTTPServerSettings settings;
  settings.Port = static_cast<uint16_t>(Port);
  settings.BindAddressV4 = BindAddressV4;
  settings.BindAddressV6 = BindAddressV6;
  settings.MaxConnections = MaxConnections;
  settings.Connection = ConnectionSettings;
  if (UseTLS) {
    settings.UseTLS = true;
    settings.TLSPort = static_cast<uint16_t>(SSLPort);
    LoadKeyMaterial(KeysDir, settings);
    // An empty cipher list means the default one.
    settings.CipherList = CipherList.empty() ? std::string(DefaultSSLCipherList) : CipherList;
  }
  FHTTPServer = std::make_unique<THTTPServerCore>(
      [this](THTTPServerContext& context, THTTPServerRequest& request, THTTPServerResponse& response) {
        // Every request goes through CommandGet; the lambda captures this.
        CommandGet(context, request, response);
      });
  try {
    FHTTPServer->Start(settings);
  } catch (const std::exception&) {
    return false;
  }
  FActive = true;
  return true;
}

void TBaseHTTPApiServer::Stop() {
  // Moving the pointer out first makes BoundPort and BoundSSLPort return 0 while the old server
  // shuts down.
  std::unique_ptr<THTTPServerCore> server = std::move(FHTTPServer);
  FActive = false;
  server.reset();
}

// Returns 0 when no server is running.
uint16_t TBaseHTTPApiServer::BoundPort() const { return FHTTPServer ? FHTTPServer->Port() : 0; }

uint16_t TBaseHTTPApiServer::BoundSSLPort() const { return FHTTPServer ? FHTTPServer->TLSPort() : 0; }

void TBaseHTTPApiServer::SetCredentials(std::string UserName, std::string Password) {
  std::lock_guard<std::mutex> lock(FCredentialsLock);
  FUserName = std::move(UserName);
  FPassword = std::move(Password);
}

bool TBaseHTTPApiServer::GetParam(const THTTPServerRequest& ARequestInfo, std::string_view Name, std::string& Value) {
  // Value is cleared first, so a missing parameter reads as empty; the query is split on '&' and
  // '='.
  Value.clear();
  return GetListItemValue(Trim(ARequestInfo.QueryParams), '&', "=", Name, Value);
}

void TBaseHTTPApiServer::PopPathSegment(TPathSegments& Segments, std::string& Segment) {
  Segment.clear();
  // An empty list gives an empty segment.
  if (Segments.empty()) return;
  Segment = std::move(Segments.front());
  Segments.pop_front();
}

void TBaseHTTPApiServer::BeginMultipartStream(THTTPServerContext&, THTTPServerResponse& AResponseInfo) {
  // The response header carries the boundary and is written before any part.
  AResponseInfo.ContentType = std::string(MultipartContentType) + Boundary;
  AResponseInfo.WriteHeader();
}

std::string TBaseHTTPApiServer::MultipartPartHead(std::string_view ContentType, size_t Len) const {
  // The part head is the boundary, the content-type and content-length lines, and a blank line.
  return Boundary + std::string(CRLF) + HTTPEntityHeaderFieldToStr(THTTPEntityHeaderField::efContentType) + ": " +
         std::string(ContentType) + std::string(CRLF) + HTTPEntityHeaderFieldToStr(THTTPEntityHeaderField::efContentLength) +
         ": " + std::to_string(Len) + std::string(CRLF) + std::string(CRLF);
}

void TBaseHTTPApiServer::WriteMultipartPart(std::string_view ContentType, const void* Data, size_t Len,
                                            THTTPServerResponse& AResponseInfo) {
  std::string head = MultipartPartHead(ContentType, Len);
  // The frame is sent from where it lies, together with its header: no copy into the part text.
  const iovec pieces[2] = {{head.data(), head.size()}, {const_cast<void*>(Data), Data != nullptr ? Len : 0}};
  AResponseInfo.WriteGather(pieces, 2);
}

void TBaseHTTPApiServer::WriteMultipartPart(std::string_view ContentType, const void* Data, size_t Len,
                                            THTTPServerContext& AContext) {
  std::string head = MultipartPartHead(ContentType, Len);
  const iovec pieces[2] = {{head.data(), head.size()}, {const_cast<void*>(Data), Data != nullptr ? Len : 0}};
  // Same part layout as above, written raw through the connection context instead of the response.
  AContext.WriteRawGather(pieces, 2);
}

bool TBaseHTTPApiServer::CheckAuthData(const THTTPAuthSessionData& Session, std::string_view AuthData) {
  std::string text;
  {
    // The lock covers only the copy of the credentials; the hashing runs outside it.
    std::lock_guard<std::mutex> lock(FCredentialsLock);
    text = Session.NOnce + ":" + FUserName + ":" + FPassword;
  }
  return SameDigestIgnoringCase(TCrypt::Hash(text), AuthData);
}

TBaseHTTPApiServer::TSessionCheck TBaseHTTPApiServer::RunSessionCheck(const THTTPServerRequest& ARequestInfo,
                                                                        THTTPServerResponse& AResponseInfo) {
  std::string authData;
  std::string authSession;
  GetParam(ARequestInfo, ParamAuthData, authData);
  GetParam(ARequestInfo, ParamAuthSession, authSession);
  int32_t id = 0;
  // A session parameter that does not parse, or is absent, is answered 400.
  if (!ParseInt32(authSession, id)) {
    Answer(AResponseInfo, StatusBadRequest, AnswerBadRequest);
    return TSessionCheck::scRefused;
  }
  // An ID of 0 or less means no session, and no answer is set.
  if (id <= 0) return TSessionCheck::scNoSession;
  THTTPAuthSessionList& sessions = *FSessions;
  // The list stays locked while the session is looked up, checked and has its timeout renewed.
  std::lock_guard<THTTPAuthSessionList> lock(sessions);
  int index = sessions.LocateSession(id);
  if (index < 0) {
    Answer(AResponseInfo, StatusInvalidSession, AnswerInvalidSessionID);
    return TSessionCheck::scRefused;
  }
  THTTPAuthSessionData& session = sessions.Item(index);
  if (!CheckAuthData(session, authData)) {
    Answer(AResponseInfo, StatusInvalidAuth, AnswerInvalidSessionAuth);
    return TSessionCheck::scRefused;
  }
  // Only a passed check renews the session's timeout.
  Answer(AResponseInfo, StatusOK, AnswerOK);
  session.UpdateTimeout();
  return TSessionCheck::scPassed;
}

bool TBaseHTTPApiServer::CheckSessionAuth(const THTTPServerRequest& ARequestInfo, THTTPServerResponse& AResponseInfo) {
  return RunSessionCheck(ARequestInfo, AResponseInfo) == TSessionCheck::scPassed;
}

void TBaseHTTPApiServer::CreateAuthSession(THTTPServerResponse& AResponseInfo) {
  THTTPAuthSessionData session = FSessions->CreateSession();
  TResponseParameters parameters;
  parameters.AddIntegerParam(ParamID, session.ID);
  parameters.AddStringParam(ParamNonce, session.NOnce);
  parameters.WriteResponse(AResponseInfo);
}

bool TBaseHTTPApiServer::Dispatch(const std::string&, TPathSegments&, THTTPServerContext&, THTTPServerRequest&,
                                  THTTPServerResponse&) {
  return false;
}

void TBaseHTTPApiServer::CommandGet(THTTPServerContext& AContext, THTTPServerRequest& ARequestInfo,
                                    THTTPServerResponse& AResponseInfo) {
  // After decoding and trimming, the first character, normally '/', is dropped, and the query is
  // decoded in place for GetParam.
  std::string path(Trim(URLDecode(ARequestInfo.Document)));
  if (!path.empty()) path.erase(0, 1);
  ARequestInfo.QueryParams = URLDecode(ARequestInfo.QueryParams);

  TPathSegments segments;
  size_t start = 0;
  while (true) {
    // Example: "a/b/" gives "a", "b" and ""; an empty path gives one empty segment, so a command
    // is always popped.
    size_t slash = path.find('/', start);
    segments.push_back(path.substr(start, slash == std::string::npos ? std::string::npos : slash - start));
    if (slash == std::string::npos) break;
    start = slash + 1;
  }
  std::string command;
  PopPathSegment(segments, command);

  bool handled = false;
  // Commands are compared ignoring case.
  if (AnsiSameText(command, PathCreateAuthSession)) {
    CreateAuthSession(AResponseInfo);
    handled = true;
  } else if (AnsiSameText(command, PathTelvarisAuthentication) || AnsiSameText(command, PathAuthentication)) {
    // A check without a session is not handled and ends as 404; a refusal keeps its own error
    // answer.
    handled = RunSessionCheck(ARequestInfo, AResponseInfo) != TSessionCheck::scNoSession;
  } else if (AuthRequired) {
    TSessionCheck check = RunSessionCheck(ARequestInfo, AResponseInfo);
    if (check == TSessionCheck::scPassed) {
      // The check's own "OK" answer is not part of the handler's answer.
      AResponseInfo = THTTPServerResponse(&AContext, ARequestInfo.Method == THTTPRequestMethod::rmHead);
      handled = Dispatch(command, segments, AContext, ARequestInfo, AResponseInfo);
    } else {
      if (check == TSessionCheck::scNoSession) {
        // Without a session the request is refused outright rather than left with a default answer.
        AResponseInfo.ResponseNo = StatusUnauthorized;
        AResponseInfo.ContentLength = 0;
      }
      return;
    }
  } else {
    handled = Dispatch(command, segments, AContext, ARequestInfo, AResponseInfo);
  }
  // An unhandled request is answered 404 with every text and the length cleared.
  if (!handled) {
    AResponseInfo.ResponseNo = StatusNotFound;
    AResponseInfo.ResponseText.clear();
    AResponseInfo.ContentText.clear();
    AResponseInfo.ContentLength = 0;
  }
}

}  // namespace roamlens
