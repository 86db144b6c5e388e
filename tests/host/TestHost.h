// The test host: a stand-in for the runtime engine that loads builtin libraries,
// offers them the host entries on the framework's variables, runs their
// functions by name and keeps their persistent records, so that the libraries
// can be tested without the engine.
#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "framework/BuiltinInterface.h"

class Variable;
class ExternalCallManager;
class TarnApplication;

#pragma GCC visibility push(default)
namespace testhost {

// The parameter table of one call, in table order.
class Arguments {
public:
  Arguments() = default;
  Arguments(const Arguments&) = delete;
  Arguments& operator=(const Arguments&) = delete;
  ~Arguments();

  Arguments& Text(std::string_view text);
  Arguments& Integer(int32_t value);
  Arguments& Double(double value);
  // A by-reference argument: the variable itself, whose changes the caller sees.
  Arguments& Add(Variable* variable);

  Variable* At(int32_t position) const { return variables.at(size_t(position)); }
  TnVariableHash* Handle() { return reinterpret_cast<TnVariableHash*>(this); }
  static Arguments* From(TnVariableHash* handle) { return reinterpret_cast<Arguments*>(handle); }

  std::vector<Variable*> variables;  // one reference each
};

// A script function the libraries may run by name (tnProgram_RunFunction);
// nonzero means it ran.
using ScriptFunction = std::function<int32_t(const std::vector<Variable*>& arguments, Variable* result)>;

class Program;

// The program's own application object, whose output is the program's page.
TarnApplication* attach_page_application(Program* program);

// One running program with a script root and a data root in fresh temporary
// directories; its record begins as the engine's does.
class Program : public EngineProgram {
public:
  Program();
  Program(const Program&) = delete;
  Program& operator=(const Program&) = delete;
  // Ends the program when still running and removes its directories.
  ~Program();

  // Registers a builtin library (loaded once per process); 0 with Error() on failure.
  int32_t Load(const std::string& library_path);
  // Runs the builtin of that name; its result variable, kept until the next call of
  // the same function or the end, or null when no library offers the name.
  Variable* Call(std::string_view name, Arguments& arguments);
  void Define(std::string_view name, ScriptFunction function);
  // Releases every persistent record, then makes the release calls of the functions.
  void End();

  TnProgram* Handle() { return reinterpret_cast<TnProgram*>(static_cast<EngineProgram*>(this)); }
  static Program* From(TnProgram* handle) {
    return static_cast<Program*>(reinterpret_cast<EngineProgram*>(handle));
  }

  const std::string& Output() const { return output; }
  const std::string& ScriptRoot() const { return scriptRoot; }
  const std::string& DataRoot() const { return dataRoot; }
  std::string Error() const;

  // Host-side state; the entries reach it through the program handle.
  std::string output;
  std::string fileError;
  ExternalCallManager* calls;
  std::vector<std::pair<std::string, ScriptFunction>> functions;

  // The variables of a scope, 'g' global, 'l' local or 's' system: a structure
  // whose members are the variables, made on first use.
  Variable* Scope(char scope);
  std::shared_ptr<Variable> scopes[3];
  // What the program services recorded.
  std::string language, defaultLanguage, defaultDatabase, fatalError;
  std::vector<std::pair<std::string, std::string>> headers;
  int32_t flushes = 0, slept = 0, compiledExpressions = 0;
  std::vector<std::shared_ptr<void>> expressions;  // compiled filters, freed with the program
  std::unique_ptr<TarnApplication> pageApplication{attach_page_application(this)};

private:
  std::string directory;
  std::string scriptRoot;
  std::string dataRoot;
};

// Host blocks handed out (tnProgram_Allocate, tnVariable_Value_NS) and neither
// freed nor taken over by the host since the process started.
int64_t outstanding_blocks();

// The module that exports the host entries, as libraries are registered with it.
void* host_module();

}  // namespace testhost
#pragma GCC visibility pop
