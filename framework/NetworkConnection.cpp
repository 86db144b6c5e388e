// The connection base, its logging wrapper, socket error texts and the
// formatted write.
#include <cstdarg>
#include <cstdio>
#include <cstring>

#include "framework/Application.h"
#include "framework/Network.h"
#include "framework/platform/Socket.h"

NetworkConnection::NetworkConnection(TarnApplication* owner) : application(owner) {}

NetworkConnection::~NetworkConnection() = default;

const String& NetworkConnection::Error() { return error; }

// A String with null data leaves the stored text as it was.
void NetworkConnection::SetError(const String& text) {
  if (text.data) error.Assign(text);
}

// A positive time-out is used as given, and zero or a negative value falls back to the configured
// global seconds. Example: 7 gives 7000, 0 with a global of 30 gives 30000, and 0 with no
// application, no configuration or a global of 0 gives -1, meaning no limit. The product is taken
// in 64 bits so large second counts cannot overflow.
int64_t NetworkConnection::TimeoutMilliseconds(int32_t timeout) {
  if (timeout <= 0) {
    Configuration* configuration = application ? application->GetConfiguration() : nullptr;
    timeout = configuration ? configuration->GetInteger(Configuration::GlobalTimeoutSeconds) : 0;
  }
  return timeout > 0 ? int64_t(timeout) * 1000 : -1;
}

// Copies label_length bytes of the label and takes ownership of wrapped, which the destructor
// deletes; every method calls through it, so it must not be null.
LoggingNetworkConnection::LoggingNetworkConnection(TarnApplication* owner, const char* label_text,
                                                   int32_t label_length, int32_t number, NetworkConnection* wrapped)
    : NetworkConnection(owner), label(label_text, label_length), value(number), inner(wrapped) {}

LoggingNetworkConnection::~LoggingNetworkConnection() { delete inner; }

bool LoggingNetworkConnection::StartSSL(const char* server_name, void* certificate, void* key, int32_t timeout) {
  return inner->StartSSL(server_name, certificate, key, timeout);
}

void* LoggingNetworkConnection::PeerCertificate() { return inner->PeerCertificate(); }

// Failures go to LogReceiveError and received bytes to LogReceived; a return of 0, the peer
// closing, reaches neither hook.
int32_t LoggingNetworkConnection::Read(char* buffer, int32_t size, int32_t timeout) {
  int32_t result = inner->Read(buffer, size, timeout);
  if (result < 0) LogReceiveError();
  if (result > 0) LogReceived(buffer, result);
  return result;
}

int32_t LoggingNetworkConnection::Read_Line(String* line, int32_t timeout, int32_t chunk_size) {
  int32_t result = inner->Read_Line(line, timeout, chunk_size);
  if (result < 0) LogReceiveError();
  if (result > 0) LogReceived(line->data, line->length);
  return result;
}

// A zero-length write returns 0, so it is logged neither as sent nor as an error.
int32_t LoggingNetworkConnection::Write(const char* buffer, int32_t length, int32_t timeout) {
  int32_t result = inner->Write(buffer, length, timeout);
  if (result < 0) LogSendError();
  if (result > 0) LogSent(buffer, result);
  return result;
}

// Error text lives on the wrapped connection, so callers see the same text through the wrapper or
// through the connection it wraps.
const String& LoggingNetworkConnection::Error() { return inner->Error(); }

void LoggingNetworkConnection::SetError(const String& text) { inner->SetError(text); }

namespace {

struct SocketErrorText {
  int32_t code;
  const char* text;
};

// winsock_error_text searches this linearly; a code not listed falls back to the system's text for
// that number.
constexpr SocketErrorText socket_error_texts[] = {
    {10004, "Interrupted function call"},
    {10013, "Permission denied"},
    {10014, "Bad address"},
    {10022, "Invalid argument"},
    {10024, "Too many open files"},
    {10035, "Resource temporarily unavailable"},
    {10036, "Operation now in progress"},
    {10037, "Operation already in progress"},
    {10038, "Socket operation on non-socket"},
    {10039, "Destination address required"},
    {10040, "Message too long"},
    {10041, "Protocol wrong type for socket"},
    {10042, "Bad protocol option"},
    {10043, "Protocol not supported"},
    {10044, "Socket type not supported"},
    {10045, "Operation not supported"},
    {10046, "Protocol family not supported"},
    {10047, "Address family not supported by protocol family"},
    {10048, "Address already in use"},
    {10049, "Cannot assign requested address"},
    {10050, "Network is down"},
    {10051, "Network is unreachable"},
    {10052, "Network dropped connection on reset"},
    {10053, "Software caused connection abort"},
    {10054, "Connection reset by peer"},
    {10055, "No buffer space available"},
    {10056, "Socket is already connected"},
    {10057, "Socket is not connected"},
    {10058, "Cannot send after socket shutdown"},
    {10060, "Connection timed out"},
    {10061, "Connection refused"},
    {10064, "Host is down"},
    {10065, "No route to host"},
    {10067, "Too many processes"},
};

}  // namespace

void winsock_error_text(String* out, int32_t code) {
  // Code 0 stands for the last failed call: the system's last error goes through sys::winsock_code
  // before the table is searched.
  if (code == 0) code = sys::winsock_code(sys::last_error());
  for (const SocketErrorText& entry : socket_error_texts) {
    if (entry.code == code) {
      out->Assign(entry.text);
      return;
    }
  }
  std::string text = sys::error_text(code);
  out->Assign(text.data(), int32_t(text.size()));
}

bool network_printf(NetworkConnection* connection, int32_t timeout, const char* format, ...) {
  char buffer[8192];
  va_list arguments;
  va_start(arguments, format);
  int length = std::vsnprintf(buffer, sizeof buffer, format, arguments);
  va_end(arguments);
  // vsnprintf returns the length the full result needs; a negative value is a formatting failure
  // and nothing is sent.
  if (length < 0) return false;
  // Example: a 9000-character result keeps 8191 characters and the terminator, and only those 8191
  // are written and compared.
  if (length >= int(sizeof buffer)) length = int(sizeof buffer) - 1;  // the buffer keeps what fits
  return connection->Write(buffer, length, timeout) == length;
}

// Example: password "secret" with size 4 copies "secr" and returns 4; no terminator is written,
// the count alone gives the length.
int pem_password_callback(char* buffer, int size, int, void* password) {
  if (!password || size <= 0) return 0;
  size_t length = std::strlen(static_cast<const char*>(password));
  int count = length < size_t(size) ? int(length) : size;
  std::memcpy(buffer, password, size_t(count));
  return count;
}
