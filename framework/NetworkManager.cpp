// The manager's TLS side: upgrading a connection, client certificates, and
// the checks of the server's identity against its certificate.
#include <cstring>

#include "framework/Application.h"
#include "framework/File.h"
#include "framework/Hash.h"
#include "framework/Network.h"
#include "framework/SslRoutines.h"

NetworkManager::NetworkManager(TarnApplication* owner) : application(owner) {}

NetworkManager::~NetworkManager() = default;

const String& NetworkManager::Error() { return error; }

void NetworkManager::SetError(const String& text) {
  if (text.data) error.Assign(text);
}

// Any run of digits and dots passes, with no check of count or range, so "999.1" counts while an
// IPv6 literal such as "::1" does not.
bool NetworkManager::Is_IP_Address(const char* host) {
  for (const char* p = host; *p; ++p)
    if (*p != '.' && (*p < '0' || *p > '9')) return false;
  return true;
}

namespace {

int32_t setting(TarnApplication* application, int32_t id) {
  Configuration* configuration = application->GetConfiguration();
  return configuration ? configuration->GetInteger(id) : 0;
}

// A length of 0 counts as equal without calling compare_nocase.
bool equal_nocase(const char* a, const char* b, int32_t length) {
  return length == 0 || compare_nocase(a, b, uint32_t(length)) == 0;
}

// Frees what LoadClientCertificate opened, on every path.
struct CertificateFile {
  File* file = nullptr;
  void* stream = nullptr;
  SslRoutines* ssl;

  // The stream reads the mapped bytes, so it is freed before the file is unmapped and deleted; ssl
  // points at the caller's local and must outlive this object.
  ~CertificateFile() {
    if (stream) ssl->FreeStreamObject(stream);
    if (file) {
      file->Unmap();
      delete file;
    }
  }
};

}  // namespace

// The handshake names the server unless the host is an address. Without a
// configuration the name is sent, as servers that host several names need it.
const char* NetworkManager::ServerName(const char* host) {
  if (Is_IP_Address(host)) return nullptr;
  // Mode 1 always sends the name and mode 0 never does; any other mode, including the 2 used
  // without a configuration, sends it only when the routine table reports a version of at least
  // 0x10000000.
  int32_t mode = application->GetConfiguration() ? setting(application, Configuration::ServerNameIndicationMode) : 2;
  return mode == 1 || (mode != 0 && SslRoutines(application).Version() >= 0x10000000UL) ? host : nullptr;
}

// The routine table is filled before any call through it; a direct call of
// LoadClientCertificate needs it as much as SecureConnection does.
bool NetworkManager::EnsureSSL() {
  // The text goes to a local first, so a success leaves the earlier error untouched.
  String ssl_error("");
  if (application->EnsureSSL(&ssl_error)) return true;
  error = ssl_error;
  return false;
}

bool NetworkManager::SecureConnection(NetworkConnection* connection, const char* host, const char* certificate_path,
                                      const char* certificate_type, const char* password, int32_t timeout) {
  if (!EnsureSSL()) return false;
  void* certificate = nullptr;
  void* key = nullptr;
  // A client certificate is read only when both path and type are given; on success the connection
  // takes over certificate and key in StartSSL.
  if (certificate_path && certificate_type &&
      !LoadClientCertificate(certificate_path, certificate_type, password, &certificate, &key))
    return false;
  if (!connection->StartSSL(ServerName(host), certificate, key, timeout)) {
    error = connection->Error();
    return false;
  }
  // Hosts of digits and dots are checked against IP address entries, every other host, IPv6
  // literals included, against DNS names.
  bool verified = Is_IP_Address(host) ? VerifyIPAddress(connection->PeerCertificate(), host)
                                      : VerifyHostName(connection->PeerCertificate(), host);
  if (!verified) error = "Unable to verify server identity";
  return verified;
}

bool NetworkManager::LoadClientCertificate(const char* path, const char* type, const char* password,
                                           void** certificate, void** key) {
  if (!EnsureSSL()) return false;
  SslRoutines ssl(application);
  // From here every return lets opened free the stream and the mapped file; only the certificate
  // and key read below survive, passed to the caller.
  CertificateFile opened{nullptr, nullptr, &ssl};
  FileManager* files = application->GetFileManager();
  opened.file = files ? files->Open(FileLocationData, path, FileRead) : nullptr;
  if (!opened.file) {
    error = String("Unable to load client certificate: ") + (files ? files->Error() : String(""));
    return false;
  }
  int32_t length = opened.file->Length();
  const char* data = opened.file->Map(0, -1);
  if (!data) {
    error = String("Unable to read from client certificate file: ") + opened.file->Error();
    return false;
  }
  opened.stream = ssl.MemoryStream(data, length);
  if (!opened.stream) {
    error = String("Unable to read from client certificate file: ") + ssl.ErrorText();
    return false;
  }
  // OR-ing 0x20 folds an ASCII capital to lower case, so "PEM" and "pem" both give 'p'; an empty
  // type is tested on its own and also means PEM.
  char kind = type[0] | 0x20;
  void* read_certificate = nullptr;
  void* read_key = nullptr;
  if (type[0] == 0 || kind == 'p') {
    read_certificate = ssl.PemCertificate(opened.stream, pem_password_callback, const_cast<char*>(password));
    if (read_certificate) {
      // The rewind makes the key read start at the beginning of the file rather than where the
      // certificate ended.
      ssl.StreamCtrl(opened.stream, SslRoutines::rewind_stream);
      read_key = ssl.PemKey(opened.stream, pem_password_callback, const_cast<char*>(password));
    }
  } else if (kind == 'a') {
    read_certificate = ssl.DerCertificate(opened.stream);
    // The DER key is read from where the certificate ended, with no rewind, so it must follow the
    // certificate in the file.
    if (read_certificate) read_key = ssl.DerKey(opened.stream);
  } else {
    error = String("Unsupported certificate type '") + type + "'";
    return false;
  }
  if (!read_certificate) {
    error = String("Error reading client certificate: ") + ssl.ErrorText();
    return false;
  }
  if (!read_key) {
    error = String("Error reading client key: ") + ssl.ErrorText();
    // A certificate without its key is not handed back, so it is freed here.
    ssl.FreeCertificateObject(read_certificate);
    return false;
  }
  *certificate = read_certificate;
  *key = read_key;
  return true;
}

bool NetworkManager::VerifyHostName(void* certificate, const char* host) {
  // When bit 0x2000 of the network flags is set, every certificate passes, a null one included.
  if (setting(application, Configuration::NetworkFlags) & 0x2000) return true;
  if (!certificate) return false;
  SslRoutines ssl(application);
  // Alternative names come first; only DNS-name entries count, with the 0x80 bit of their kind
  // ignored, and the loop stops at the first match.
  if (void* names = ssl.Extension(certificate, SslRoutines::alternative_names)) {
    bool matched = false;
    for (int32_t i = 0, count = ssl.Count(names); i < count && !matched; ++i) {
      auto* name = static_cast<SslRoutines::GeneralName*>(ssl.Entry(names, i));
      if ((name->kind & ~0x80) != SslRoutines::dns_name) continue;
      matched = MatchHostName(host, reinterpret_cast<const char*>(ssl.Data(name->value)), ssl.Length(name->value));
    }
    ssl.FreeNames(names);
    if (matched) return true;
  }
  // With no matching alternative name, or no extension at all, the subject's first common name is
  // matched instead; no subject or no common name means failure.
  void* subject = ssl.Subject(certificate);
  int32_t index = subject ? ssl.NameIndex(subject, SslRoutines::common_name) : -1;
  SslRoutines::NameEntry* entry = index >= 0 ? ssl.NameEntryOf(subject, index) : nullptr;
  if (!entry) return false;
  return MatchHostName(host, reinterpret_cast<const char*>(ssl.Data(entry->value)), ssl.Length(entry->value));
}

bool NetworkManager::VerifyIPAddress(void* certificate, const char* host) {
  if (!certificate) return false;
  SslRoutines ssl(application);
  // Unlike host names, no flag skips this check and there is no fallback to the subject, so
  // without alternative names the address fails.
  void* names = ssl.Extension(certificate, SslRoutines::alternative_names);
  if (!names) return false;
  bool matched = false;
  for (int32_t i = 0, count = ssl.Count(names); i < count && !matched; ++i) {
    auto* name = static_cast<SslRoutines::GeneralName*>(ssl.Entry(names, i));
    if (name->kind != SslRoutines::ip_address) continue;
    const unsigned char* bytes = ssl.Data(name->value);
    char text[128];
    switch (ssl.Length(name->value)) {
      case 4:
        matched = IPv4ToText(bytes, text, sizeof text) && strlen(text) == strlen(host) &&
                  equal_nocase(text, host, int32_t(strlen(host)));
        break;
      case 16:
        matched = IPv6ToText(bytes, text, sizeof text) && SameIPv6Address(text, host);
        break;
    }
  }
  ssl.FreeNames(names);
  return matched;
}

// One '*' closing the first label, with two dots to its right; the host's
// first label holds the text before it; the rest must be equal.
bool NetworkManager::MatchHostName(const char* host, const char* pattern, int32_t pattern_length) {
  int32_t host_length = int32_t(strlen(host));
  // The exact, case-blind comparison runs first, so a pattern whose '*' breaks the rules below
  // still matches an identical host.
  if (host_length == pattern_length && equal_nocase(host, pattern, host_length)) return true;
  int32_t star = -1, dots_right = 0;
  // Scanning right to left: "*.example.com" counts 2 dots before reaching the star at 0, followed
  // by '.'; "*.com" fails with 1 dot, and "a.*.b.c" fails at the dot left of the star.
  for (int32_t i = pattern_length - 1; i >= 0; --i) {
    if (pattern[i] == '*') {
      if (star >= 0 || i + 1 >= pattern_length || pattern[i + 1] != '.' || dots_right < 2) return false;
      star = i;
    } else if (pattern[i] == '.') {
      if (star >= 0) return false;
      ++dots_right;
    }
  }
  if (star < 0) return false;
  // A host whose first label starts with "xn--" matches only a pattern whose star opens the label.
  if (star > 0 && host_length >= 4 && equal_nocase(host, "xn--", 4)) return false;
  const char* dot = strchr(host, '.');
  if (!dot) return false;
  int32_t label = int32_t(dot - host);
  int32_t rest = pattern_length - star - 1;
  return label >= star && equal_nocase(host, pattern, star) && host_length - label == rest &&
         equal_nocase(dot, pattern + star + 1, rest);
}
