/*
 * Adapts a BufferedOutput to a network connection: raw bytes go to the connection with the
 * time-out given at construction, headers pass unchanged to a separate output, and error text
 * comes from the connection, none of which is owned here.
 */
#include "framework/NetworkOutput.h"

#include "framework/Network.h"

NetworkOutput::NetworkOutput(Output* header_sink, NetworkConnection* target, int32_t size, int32_t seconds)
    : BufferedOutput(size), headers(header_sink), timeout(seconds), connection(target) {}

NetworkOutput::~NetworkOutput() { Flush(); }

int32_t NetworkOutput::WriteHeader(const char* name, int32_t name_length, int32_t owns_name, const char* value,
                                   int32_t value_length, int32_t owns_value) {
  return headers->WriteHeader(name, name_length, owns_name, value, value_length, owns_value);
}

int32_t NetworkOutput::RawWrite(const char* text, int32_t length) { return connection->Write(text, length, timeout); }

const String& NetworkOutput::ConnectionError() { return connection->Error(); }
