// The SSL routine table that the application object carries: what each
// position holds and how the network client calls it. The host fills the
// table; the framework never links an SSL library itself.
#pragma once

#include <cstdint>

#include "framework/Application.h"
#include "framework/String.h"

// Wraps the host's routine table: each method casts its position to a function type and calls it,
// so calls cost one indirect jump and no library is linked.
class SslRoutines {
public:
  // Positions are indices into the table; the gaps between numbers are positions this class never
  // reads.
  enum Position : int32_t {
    Context = 0,  // data: the client context; set means TLS is available
    VersionNumber = 1,
    NewHandle = 9,
    SetSocket = 10,
    Handshake = 11,
    ReadBytes = 12,
    WriteBytes = 13,
    ErrorKind = 14,
    PeerCertificate = 15,
    HandleControl = 16,
    FreeHandle = 17,
    FirstError = 21,
    ErrorString = 22,
    NewMemoryStream = 26,
    StreamControl = 27,
    ReadPemCertificate = 28,
    ReadPemKey = 29,
    ReadDerCertificate = 30,
    ReadDerKey = 31,
    FreeStream = 32,
    CertificateExtension = 33,
    StackCount = 34,
    StackEntry = 35,
    FreeGeneralName = 36,
    FreeStack = 37,
    StringData = 38,
    StringLength = 39,
    SubjectName = 40,
    NameIndexById = 41,
    NameEntryAt = 42,
    FreeCertificate = 43,
    FreeKey = 44,
    UseCertificate = 45,
    UseKey = 46,
  };

  // Error kinds of a failed call.
  enum Kind : int32_t { KindLibrary = 1, KindWantRead = 2, KindWantWrite = 3, KindSystem = 5, KindClosed = 6 };

  // Plain numbers handed to the routines as arguments; they must match what the host's library
  // expects, since nothing here checks them.
  static constexpr int32_t set_server_name = 55;    // control command, name type 0
  static constexpr int32_t rewind_stream = 1;       // stream control command
  static constexpr int32_t alternative_names = 85;  // extension number
  static constexpr int32_t common_name = 13;        // name entry number
  static constexpr int32_t dns_name = 2;            // general name kinds
  static constexpr int32_t ip_address = 7;

  using PasswordCallback = int (*)(char* buffer, int size, int flag, void* password);
  using FreeRoutine = void (*)(void*);

  // The layouts the library gives a general name and a name entry.
  struct GeneralName {
    int32_t kind;
    void* value;
  };
  struct NameEntry {
    void* object;
    void* value;
  };

  // Keeps the table pointer itself, not a copy, so positions the host fills later are still seen.
  explicit SslRoutines(TarnApplication* application) : table(application->SSLRoutineTable()) {}

  void* ContextData() const { return table[Context]; }
  unsigned long Version() { return At<unsigned long (*)()>(VersionNumber)(); }
  // The handle is made from the context stored in the table, not one the caller passes.
  void* New() { return At<void* (*)(void*)>(NewHandle)(table[Context]); }
  int32_t Attach(void* ssl, int socket) { return At<int (*)(void*, int)>(SetSocket)(ssl, socket); }
  int32_t Connect(void* ssl) { return At<int (*)(void*)>(Handshake)(ssl); }
  int32_t Read(void* ssl, void* buffer, int32_t size) {
    return At<int (*)(void*, void*, int)>(ReadBytes)(ssl, buffer, size);
  }
  int32_t Write(void* ssl, const void* data, int32_t length) {
    return At<int (*)(void*, const void*, int)>(WriteBytes)(ssl, data, length);
  }
  // Given the result of a failed call on the same handle, it returns a code to compare against the
  // Kind values.
  int32_t Kind(void* ssl, int32_t result) { return At<int (*)(void*, int)>(ErrorKind)(ssl, result); }
  void* Peer(void* ssl) { return At<void* (*)(void*)>(PeerCertificate)(ssl); }
  long Control(void* ssl, int32_t command, long argument, void* data) {
    return At<long (*)(void*, int, long, void*)>(HandleControl)(ssl, command, argument, data);
  }
  void Free(void* ssl) { At<FreeRoutine>(FreeHandle)(ssl); }
  void* MemoryStream(const void* data, int32_t length) {
    return At<void* (*)(const void*, int)>(NewMemoryStream)(data, length);
  }
  long StreamCtrl(void* stream, int32_t command) {
    // The argument and data are fixed at zero and null, so only commands that need neither can be
    // sent.
    return At<long (*)(void*, int, long, void*)>(StreamControl)(stream, command, 0, nullptr);
  }
  void* PemCertificate(void* stream, PasswordCallback callback, void* password) {
    return At<void* (*)(void*, void*, PasswordCallback, void*)>(ReadPemCertificate)(stream, nullptr, callback,
                                                                                    password);
  }
  void* PemKey(void* stream, PasswordCallback callback, void* password) {
    return At<void* (*)(void*, void*, PasswordCallback, void*)>(ReadPemKey)(stream, nullptr, callback, password);
  }
  void* DerCertificate(void* stream) { return At<void* (*)(void*, void*)>(ReadDerCertificate)(stream, nullptr); }
  void* DerKey(void* stream) { return At<void* (*)(void*, void*)>(ReadDerKey)(stream, nullptr); }
  void FreeStreamObject(void* stream) { At<int (*)(void*)>(FreeStream)(stream); }
  void* Extension(void* certificate, int32_t number) {
    // Both integer out-parameters are passed null, so only the extension pointer comes back.
    return At<void* (*)(void*, int, int*, int*)>(CertificateExtension)(certificate, number, nullptr, nullptr);
  }
  int32_t Count(void* stack) { return At<int (*)(void*)>(StackCount)(stack); }
  void* Entry(void* stack, int32_t index) { return At<void* (*)(void*, int)>(StackEntry)(stack, index); }
  // The free routine for general names is passed as the per-entry callback, so entries and the
  // stack are released in one call.
  void FreeNames(void* stack) { At<void (*)(void*, FreeRoutine)>(FreeStack)(stack, At<FreeRoutine>(FreeGeneralName)); }
  const unsigned char* Data(void* string) { return At<const unsigned char* (*)(void*)>(StringData)(string); }
  int32_t Length(void* string) { return At<int (*)(void*)>(StringLength)(string); }
  void* Subject(void* certificate) { return At<void* (*)(void*)>(SubjectName)(certificate); }
  int32_t NameIndex(void* name, int32_t number) {
    return At<int (*)(void*, int, int)>(NameIndexById)(name, number, -1);
  }
  NameEntry* NameEntryOf(void* name, int32_t index) { return At<NameEntry* (*)(void*, int)>(NameEntryAt)(name, index); }
  void FreeCertificateObject(void* certificate) { At<FreeRoutine>(FreeCertificate)(certificate); }
  void FreeKeyObject(void* key) { At<FreeRoutine>(FreeKey)(key); }
  int32_t UseClientCertificate(void* ssl, void* certificate) {
    return At<int (*)(void*, void*)>(UseCertificate)(ssl, certificate);
  }
  int32_t UseClientKey(void* ssl, void* key) { return At<int (*)(void*, void*)>(UseKey)(ssl, key); }

  // The text of the first queued error; the rest of the queue is dropped so
  // that the next call's error kind is not confused by old entries.
  String ErrorText() {
    // The code is fetched before ClearErrors, which would otherwise discard it.
    auto first_error = At<unsigned long (*)()>(FirstError);
    unsigned long code = first_error();
    // Zeroed so the text stays NUL-terminated if the routine writes nothing.
    char text[256] = {};
    At<char* (*)(unsigned long, char*)>(ErrorString)(code, text);
    ClearErrors();
    return String(text);
  }

  void ClearErrors() {
    auto first_error = At<unsigned long (*)()>(FirstError);
    // Each call takes one queued error; the loop stops at the first zero or after 64 calls, so a
    // queue that never reports empty cannot hang it.
    for (int i = 0; i < 64 && first_error() != 0; ++i) {
    }
  }

private:
  // Reads the position at every call; the Routine type must match what the host stored, since the
  // cast checks nothing.
  template <typename Routine>
  Routine At(Position position) {
    return reinterpret_cast<Routine>(table[position]);
  }

  // Owned by the application, never freed here.
  void** table;
};
