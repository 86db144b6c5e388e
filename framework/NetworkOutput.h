// An output that writes to a network connection, with its headers going to
// a separate output.
#pragma once

#include "framework/Output.h"

class NetworkConnection;
class String;

class NetworkOutput : public BufferedOutput {
public:
  // Neither the header sink nor the connection is owned.
  NetworkOutput(Output* header_sink, NetworkConnection* connection, int32_t size, int32_t timeout);
  // Flushes what is buffered.
  ~NetworkOutput() override;
  int32_t WriteHeader(const char* name, int32_t name_length, int32_t owns_name, const char* value,
                      int32_t value_length, int32_t owns_value) override;
  int32_t RawWrite(const char* text, int32_t length) override;
  virtual const String& ConnectionError();

private:
  Output* headers;
  int32_t timeout;
  NetworkConnection* connection;
};
