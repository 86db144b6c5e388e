// wget and wdownload: the body of an HTTP GET stored in a file of the data
// or script directory, with a script function told of each block.
#include "builtins/Archive/Archive.h"

namespace archive {
namespace {

constexpr int32_t block_size = 8192;

// The script function wdownload calls after each block, with its arguments
// size (bytes so far), total (Content-Length) and the caller's data.
class Progress {
public:
  // No function: no calls.
  explicit Progress(TnProgram* program) : program(program) {}
  Progress(TnProgram* program, TnVariable* callback, TnVariable* data) : program(program) {
    name = tnVariable_Value(callback, &nameLength);
    if (nameLength == 0) return;
    arguments = tnVariableList_Allocate();
    size = tnVariable_Allocate("size", 4, nullptr, 0);
    total = tnVariable_Allocate("total", 5, nullptr, 0);
    tnVariableList_Insert(arguments, size);
    tnVariableList_Insert(arguments, total);
    tnVariableList_Insert(arguments, data);
    answer = tnVariable_Allocate("", 0, nullptr, 0);
  }
  Progress(const Progress&) = delete;
  Progress& operator=(const Progress&) = delete;
  ~Progress() {
    if (!arguments) return;
    tnVariable_Free(answer);
    tnVariable_Free(size);
    tnVariable_Free(total);
    tnVariableList_Free(arguments);
  }

  void Start(TnHTTPResponse* response) {
    if (arguments) tnVariable_SetValue_Integer(total, tnHTTPResponse_Content_Length(response));
  }
  // Reports the bytes so far; false when the function failed or asked to stop.
  bool Report(int32_t received) {
    if (!arguments) return true;
    tnVariable_SetValue_Integer(size, received);
    tnProgram_ResetGlobalTimeout(program);
    return tnProgram_RunFunction(program, name, nameLength, arguments, answer) && tnVariable_Value_Integer(answer) != 0;
  }

private:
  TnProgram* program;
  const char* name = nullptr;
  int32_t nameLength = 0;
  TnVariableList* arguments = nullptr;
  TnVariable *size = nullptr, *total = nullptr, *answer = nullptr;
};

// Copies the body into the file: false when a read or a write failed.
bool copy_body(TnHTTPResponse* response, TnFile* file, Progress& progress) {
  char block[block_size];
  int32_t received = 0;
  for (;;) {
    int32_t got = tnHTTPResponse_Read(response, block, block_size);
    if (got == 0) return true;
    if (got < 0 || tnFile_Write(file, block, got) != got) return false;
    received += got;
    if (!progress.Report(received)) return true;
  }
}

// GETs url into the file: the response's status code, or -1 when the request,
// the file, a body read or a write failed.
int32_t download(TnProgram* program, TnVariableHash* parameters, Progress& progress) {
  int32_t urlLength = 0;
  const char* url = tnVariable_Value(argument(parameters, 0), &urlLength);
  HostText path(program, argument(parameters, 1));
  int32_t location = location_parameter(argument(parameters, 2));
  TnHTTPResponse* response = tnNetwork_HTTP_Request(program, "GET", url, 1.1, nullptr, nullptr, 0);
  if (!response) return -1;
  int32_t status = -1;
  if (TnFile* file = tnFile_Open(program, location, path.text, path.length, 14)) {
    progress.Start(response);
    if (copy_body(response, file, progress)) status = tnHTTPResponse_Status_Code(response);
    tnFile_Close(file);
  }
  tnHTTPResponse_Close(response);
  return status;
}

}  // namespace
}  // namespace archive

using namespace archive;

// wget(url, filepath, location): the status code of the response, or -1.
TARN_EXPORT int bi_wget(TnProgram* program, TnVariableHash* parameters, TnVariable* result, void**) {
  Progress none(program);
  tnVariable_SetValue_Integer(result, download(program, parameters, none));
  return 0;
}

// wdownload(url, filepath, location, callback, &data): as wget, calling the
// script function callback(size, total, data) after each block; a call that
// fails or gives 0 stops the transfer.
TARN_EXPORT int bi_wdownload(TnProgram* program, TnVariableHash* parameters, TnVariable* result, void**) {
  int32_t status = 0;
  {
    Progress progress(program, argument(parameters, 3), argument(parameters, 4));
    status = download(program, parameters, progress);
  }
  tnProgram_ResetGlobalTimeout(program);
  tnVariable_SetValue_Integer(result, status);
  return 0;
}
