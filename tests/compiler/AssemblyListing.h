// Compiles a source text in process and reads the assembly text back the way
// the assembler does: symbols are resolved to what their directives declare,
// so tests state what the code means rather than how it is numbered.
#pragma once

#include <map>
#include <sstream>
#include <string>
#include <vector>

#include "compiler/CompilerOutput.h"
#include "compiler/FileCompilerParser.h"
#include "compiler/Tokenizer.h"
#include "compiler/Win32CompilerApplication.h"
#include "framework/Output.h"

using namespace compiler;

namespace test {

struct Compiled {
  std::string text;     // the assembly text
  std::string printed;  // diagnostics
  int32_t failed = 0;   // result of the parse
};

class CaptureOutput : public BufferedOutput {
public:
  explicit CaptureOutput(std::string* sink) : BufferedOutput(64), sink(sink) {}
  int32_t RawWrite(const char* text, int32_t length) override {
    sink->append(text, size_t(length));
    return length;
  }

private:
  std::string* sink;
};

// An application built from options, its messages captured.
class Application {
public:
  explicit Application(std::vector<std::string> options) : args(std::move(options)) {
    args.insert(args.begin(), "tnc1");
    args.push_back("source.tn");
    for (std::string& arg : args) argv.push_back(arg.data());
    argv.push_back(nullptr);
    application = new Win32CompilerApplication(int(args.size()), argv.data());
    delete application->SetOutput(new CaptureOutput(&printed));
    application->ScanOptions();
  }
  ~Application() { delete application; }
  Win32CompilerApplication* operator->() { return application; }
  Win32CompilerApplication* get() { return application; }

  std::string printed;

private:
  std::vector<std::string> args;
  std::vector<char*> argv;
  Win32CompilerApplication* application;
};

inline Compiled compile(const std::string& source, const std::vector<std::string>& options = {}) {
  Application application(options);
  StringOutput output;
  Compiled result;
  {
    Tokenizer tokenizer(source.data(), int32_t(source.size()), 0);
    FileCompilerParser parser(&tokenizer, application->Settings(), application.get(), 0, &output);
    parser.SetLastFile();
    result.failed = parser.Parse();
  }
  result.text = output.Text().CStr();
  application->GetOutput()->Flush();
  result.printed = application.printed;
  return result;
}

// One line per instruction or kept directive, with symbols resolved: s_N
// becomes the constant in double quotes (as written), l_N and sys_N the
// declared name. Declarations themselves, `lineno` and `sourcefile` are
// left out.
inline std::vector<std::string> listing(const std::string& text) {
  std::map<std::string, std::string> names;
  std::vector<std::string> lines;
  std::istringstream in(text);
  for (std::string line; std::getline(in, line);) {
    std::vector<std::string> parts;
    std::string part;
    std::istringstream fields(line);
    while (std::getline(fields, part, '\t')) parts.push_back(part);
    if (parts.empty()) continue;
    const std::string& head = parts[0];
    if ((head == ".string" || head == ".local" || head == ".global" || head == ".system") &&
        parts.size() == 3) {
      // A function's locals reuse the numbers of earlier ones.
      names[parts[1]] = head == ".string" ? parts[2] : parts[2].substr(1, parts[2].size() - 2);
      continue;
    }
    if (!head.empty() || parts.size() < 2) {
      if (line.empty()) continue;
      for (char& c : line)
        if (c == '\t') c = ' ';
      lines.push_back(line);
      continue;
    }
    if (parts[1] == "lineno" || parts[1] == "sourcefile") continue;
    std::string rendered = parts[1];
    for (size_t i = 2; i < parts.size(); i++) {
      std::string operands = parts[i], out;
      size_t start = 0;
      while (start <= operands.size()) {
        size_t comma = operands.find(", ", start);
        std::string operand = operands.substr(start, comma == std::string::npos ? std::string::npos : comma - start);
        auto found = names.find(operand);
        if (!out.empty()) out += ", ";
        out += found == names.end() ? operand : found->second;
        if (comma == std::string::npos) break;
        start = comma + 2;
      }
      rendered += " " + out;
    }
    lines.push_back(rendered);
  }
  return lines;
}

inline std::string joined(const std::vector<std::string>& lines, size_t from = 0, size_t to = std::string::npos) {
  std::string out;
  for (size_t i = from; i < lines.size() && i < to; i++) out += (out.empty() ? "" : "; ") + lines[i];
  return out;
}

}  // namespace test
