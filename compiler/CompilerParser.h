// The compiler proper over the parser core: turns tags, attributes and
// expressions into code through its emit operations, numbers constants,
// variables and labels, tracks open blocks and functions, and checks calls
// against the builtin tables at the end of the compile.
#pragma once

#include <cstdint>
#include <memory>

#include "compiler/AttributeValue.h"
#include "compiler/ExpressionCode.h"
#include "compiler/Parser.h"
#include "compiler/ResolutionInfo.h"
#include "compiler/Symbols.h"
#include "framework/List.h"
#include "framework/Stack.h"

class Output;

namespace compiler {

class CompilerOutput;
class StringOutput;
struct KeywordFlag;
struct AttributeRow;

}  // namespace compiler

template <>
struct HashTableKey<compiler::Function_Resolution_Info> {
  static const char* Text(compiler::Function_Resolution_Info* item) { return item->name.data; }
  static int32_t Length(compiler::Function_Resolution_Info* item) { return item->name.length; }
  static constexpr HashKeyOrder order = HashKeyOrder::Table;
};

namespace compiler {

using FunctionTable = HashTable<Function_Resolution_Info>;

// Label kinds: the prefix of a label name.
enum LabelKind : int32_t {
  Label_End = 0, Label_Start = 1, Label_Loop = 2, Label_VersionTestANew = 3,
  Label_VersionTestALoop = 4, Label_VersionTestBNew = 5, Label_VersionTestBLoop = 6,
};

// Escape modes of quoted text: 0 and 2 keep every backslash, 1 treats a
// backslash as an escape of the byte after it.
enum EscapeMode : int32_t { Escape_Keep = 0, Escape_Backslash = 1, Escape_Raw = 2 };

// Qualifier bits of a function directive.
enum FunctionQualifier : int32_t { Function_Unresolved = 1, Function_External = 2 };

// The stacks of open blocks, one per kind of block.
enum BlockKind : int32_t {
  Block_None = -1, Block_While, Block_If, Block_Ifdef, Block_Import, Block_Commerce, Block_Pop,
  Block_LockFile, Block_Call, Block_Capture, Block_Foreach, Block_For, Block_Kinds,
};

class CompilerParser : public Parser {
public:
  // parent: the parser whose constants, labels, variables and scratch names
  // a sub-parser (parser mode 1) shares; null for the compile's own parser.
  CompilerParser(Tokenizer* tokenizer, const CompileSettings& settings,
                 CompilerApplication* application, int32_t parserMode,
                 CompilerParser* parent = nullptr);
  ~CompilerParser() override;

  int32_t ResetExpression() override;
  int32_t BeginAttributeExpression() override;
  int32_t EndExpression() override;
  int32_t EndAttributeExpression() override;
  int32_t HandleTag(int32_t id, int32_t end, int32_t firstCount, int32_t secondCount,
                    const char* name) override;
  int32_t HandleAttributeName(const char* text, int32_t length) override;
  int32_t HandleAttributeValue(const char* text, int32_t length) override;
  int32_t CompileTag(int32_t flag) override;
  int32_t EmitText(const char* text, int32_t length) override;
  int32_t EmitTextCompressed(const char* text, int32_t length) override;
  int32_t VariableOperand(const char* name, int32_t nameLength, int32_t scope, const char* alias,
                          int32_t aliasLength, const char* text, int32_t length) override;
  int32_t HandleOperator(int32_t id, int32_t precedence, int32_t arity, int32_t operatorClass,
                         int32_t flags) override;
  int32_t OpenParenthesis() override;
  int32_t BeginCall(const char* text, int32_t length, int32_t inlineCall) override;
  int32_t CloseParenthesis() override;
  int32_t StringOperand(const char* text, int32_t length) override;
  int32_t IntegerOperand(const char* text, int32_t length) override;
  int32_t FloatOperand(const char* text, int32_t length) override;
  int32_t ConstantOperand(const char* text, int32_t length) override;
  int32_t BeginFile() override;
  int32_t EndOfFile(int32_t status) override;
  void SetOutputLevel(int32_t level) override;
  int32_t VariableIndex(const char* name, int32_t length, int32_t scope) override;
  int32_t DropOperand() override;

  virtual int32_t ScratchVariable(const char* purpose, int32_t number);
  virtual int32_t ReportUnclosed(Stack<Resolution_Info>* blocks, const char* name, int32_t result);
  virtual int32_t EmitTextWith(const char* text, int32_t length, int32_t opcode);
  virtual int32_t CloseBracket(int32_t noInstruction);
  virtual int32_t WriteOperatorsTo(int32_t id);
  virtual int32_t WriteOperatorsByPrecedence(int32_t precedence);
  virtual int32_t EndSubexpression(int32_t expected, int32_t* count);
  virtual int32_t WriteOperator(Operator* entry);
  virtual int32_t WriteIncrement(int32_t id, int32_t flags);

  // The emit operations: what the compiled code looks like is up to the
  // writer below.
  virtual int32_t WriteLabelName(int32_t kind, int32_t number) = 0;
  virtual int32_t EmitString(Output* target, const char* text, int32_t length, int32_t id,
                             int32_t mode) = 0;
  virtual int32_t EmitVariable(Output* target, const char* name, int32_t length, int32_t index,
                               int32_t scope) = 0;
  virtual int32_t EmitLabel(int32_t kind, int32_t number) = 0;
  virtual int32_t EmitJump(int32_t opcode, int32_t kind, int32_t number) = 0;
  virtual int32_t EmitJumpCount(int32_t opcode, int32_t kind, int32_t number, int32_t count) = 0;
  virtual int32_t EmitOperandText(int32_t opcode, const char* text, int32_t length,
                                  int32_t lowercase) = 0;
  virtual int32_t EmitOpcode(int32_t opcode, int32_t operand1 = 0, int32_t operand2 = 0) = 0;
  virtual int32_t EmitOpcodeDouble(int32_t opcode, double value) = 0;
  virtual int32_t EmitCall(const char* name, int32_t length, int32_t arguments, int32_t lowercase);
  virtual void PinLineNumber(int32_t line);
  virtual void EmitLineNumber();
  virtual void UnpinLineNumber();
  virtual void ForgetLineNumber();
  virtual int32_t EmitVersion(int32_t major, int32_t minor) = 0;
  virtual int32_t EmitLocalized(const char* language, int32_t languageLength, const char* name,
                                int32_t nameLength, const char* text, int32_t textLength) = 0;
  virtual int32_t EmitFunction(const char* name, int32_t length, int32_t qualifiers,
                               int32_t standardLevel, int32_t errorLevel) = 0;
  virtual int32_t EmitEndFunction() = 0;
  virtual int32_t EmitParameter(const char* name, int32_t length, int32_t index,
                                int32_t byValue) = 0;
  virtual int32_t EmitIdent(Output* target, const char* text, int32_t length) = 0;
  virtual int32_t EmitDisableLogging() = 0;
  virtual int32_t EmitEndOfFile() = 0;
  virtual CompilerOutput* SwapOutput(CompilerOutput* next) = 0;
  virtual int32_t EmitCollected(StringOutput* code) = 0;
  virtual int32_t WriteQuoted(const char* text, int32_t length, int32_t mode) = 0;
  // The next input is the last one: the end-of-compile work runs at its end.
  virtual void SetLastFile() = 0;
  // The output instructions go to now.
  virtual CompilerOutput* CurrentOutput() = 0;

  // The string constant holding the text as the escape mode reads it;
  // declared on first use. 0 while code generation is suspended.
  int32_t ConstantId(const char* text, int32_t length, int32_t mode);
  // A fresh label number.
  int32_t NewLabel() { return state->nextLabel++; }
  // Words of a keyword list, starting from 0, into *result; the last
  // failure (1 when a warning counted as an error), else 0.
  int32_t ParseKeywordList(int32_t* result, const char* text, int32_t length,
                           const KeywordFlag* table, const char* listName);
  int32_t ApplyStandardOutputLevel(const char* text, int32_t length);

  // Code generation is suspended inside a false TnIFDEF or TnIFNDEF block.
  bool Suspended() const;
  // The operation that compiles a complete start tag, or null when the tag
  // has none yet.
  using TagCompiler = int32_t (CompilerParser::*)();
  // Where declarations go: outside the code being collected.
  Output* DeclarationOutput();
  int32_t OutputLevel() const { return currentOutputLevel; }
  double TargetVersion() const { return settings.targetVersion; }
  CompileState* State() { return state; }
  AttributeList& Attributes() { return attributes; }
  Stack<Resolution_Info>& Blocks(int32_t kind) { return blocks[kind]; }
  const String& FileName() { return tokenizer->Name(); }

protected:
  // Tag code: one operation per tag, found through the rows of Tags.def:
  // the code of a complete start tag (CompileTag), and the actions taken
  // when a start or an end tag is read (HandleTag), given the tag's id.
  using TagAction = int32_t (CompilerParser::*)(int32_t id);
  struct TagCode;
  static const TagCode tagCode[];
  int32_t DefineFunction();
  int32_t DeclareParameter(const char* text, int32_t length);
  int32_t HandleIfdefStart();
  int32_t HandleIfdefEnd(int32_t id);
  int32_t StartFunction(int32_t id);
  int32_t EndFunction(int32_t id);
  int32_t NoCode();
  int32_t CompileUnimplemented();
  int32_t NoAction(int32_t id);
  // Blocks on the stacks of their kind: loops with their jumps back, stop
  // and continue, and the lock and capture blocks.
  int32_t OpenBlock(int32_t id);
  int32_t OpenLoop(int32_t id);
  int32_t CloseLoop(int32_t id);
  int32_t StopLoop(int32_t id);
  int32_t ContinueLoop(int32_t id);
  int32_t CompileStop();
  int32_t CloseBlock(int32_t id);
  int32_t CloseSmtp(int32_t id);
  // The name of the tag that opens a kind of block, for messages.
  static const char* BlockName(int32_t kind);
  // End tags of tags that have none.
  int32_t RefuseElseEnd(int32_t id);
  int32_t RefuseReturnEnd(int32_t id);
  int32_t RefuseCommentEnd(int32_t id);
  // Warning 14 when the compiler's own debugging token is defined.
  template <Diag Id, class... Pieces>
  int32_t DebugNote(const Pieces&... pieces) {
    return Debugging() ? Report<Id>(pieces...) : 0;
  }
  bool Debugging();

  // Tag code of control flow, variables, inclusion, data and service tags;
  // each compiles the current start tag from its attribute slots.
  int32_t CompileIf();
  int32_t CompileElse();
  int32_t CompileElseIf();
  int32_t CloseIf(int32_t id);
  int32_t CompileWhile();
  int32_t CompileFor();
  int32_t CompileForeach();
  int32_t CompileExit();
  int32_t CheckFunctionReturn(int32_t id);
  int32_t CompileFunctionReturn();
  int32_t CompileDo();
  int32_t CompileEval();
  int32_t CompileHide();
  int32_t CompileAssign();
  int32_t CompileAssignArray();
  int32_t CompileReference();
  int32_t CompileReferenceArray();
  int32_t OpenArray(int32_t id);
  int32_t CloseArray(int32_t id);
  int32_t CompileCapture();
  int32_t CompileLockFile();
  int32_t CompileTarn();
  int32_t CompileInclude();
  // An included file begins where its tag ends, after a "/>" too.
  int32_t TagEnd(const TagEntry* entry, const char* text, int32_t length) override;
  int32_t CompileDatabase();
  int32_t CompileFilterTag();
  int32_t CompileMakeIndex();
  int32_t CompileImport();
  int32_t CompileExport();
  int32_t CompilePop();
  int32_t CompilePopDelete();
  int32_t CompileSmtp();
  int32_t EmitSmtp(int32_t label);
  int32_t CompileCall();
  int32_t CompileCommerce();
  int32_t CompileLocalized();
  int32_t CompileLocalizedText();
  int32_t CompileLocalizedToken();
  int32_t StartLocalized(int32_t id);
  int32_t EndLocalized(int32_t id);
  int32_t StartLocalizedText(int32_t id);
  int32_t EndLocalizedText(int32_t id);
  // The more serious of two step results.
  static int32_t Worse(int32_t a, int32_t b) { return a > b ? a : b; }
  // The condition in a slot, compared with zero unless it is a truth value.
  int32_t EmitTruthTest(int32_t slot);
  // Pushes slots from to to - 1 (an empty slot pushes the empty string).
  int32_t PushSlots(int32_t from, int32_t to);
  // Pushes slots 0 to end - 1, then writes the instruction.
  int32_t EmitSlotsAnd(int32_t end, int32_t opcode);
  bool Given(int32_t slot) { return attributes.Given(slot); }
  // A valueless flag attribute left as the last one of its tag.
  void CompleteFlag();
  // The filter slot of a tag by the type its type slot names.
  int32_t CompileFilterSlot(int32_t filter, int32_t type);
  // Compiles a filter or call text for its diagnostics only; the functions
  // it calls are recorded as called.
  int32_t CompileFilter(const char* text, int32_t length, const char* name);
  // Attribute handling: storing a literal, immediate attributes.
  int32_t StoreLiteral(const AttributeRow* row, const char* text, int32_t length);
  int32_t ApplyImmediate(const AttributeRow* row, const char* text, int32_t length);
  AttributeValue* RowSlot(const AttributeRow* row);
  // Hands a value over to another slot, leaving the source empty.
  static void MoveValue(AttributeValue* to, AttributeValue* from);

  int32_t PushBlock(int32_t kind);
  int32_t Unimplemented(int32_t id);
  int32_t ReportSlot(AttributeValue* slot);

  // Expression helpers.
  SubexpressionStatistic* TopStatistic() { return statistics.Top(); }
  void CountOperand(int32_t valueClass);
  int32_t WriteCall();
  bool WritableElements();
  // Error 178: too many operators, or too few.
  int32_t ReportOperatorCount(bool many);

  // End of the compile.
  int32_t ResolveCalls(int32_t result);
  void DeclareExternals();

  int32_t parserMode;
  CompileState* state;
  bool ownsState;
  CompilerParser* parent;
  int32_t savedFunctionLevel = 3;
  int32_t savedLocalizedLevel = 3;
  int32_t localizedTextLevel = 3;
  int32_t localizedTextCount = 0;
  int32_t currentOutputLevel = 3;
  int32_t errorModeTag = 0;
  int32_t truthOperators = 0;
  Stack<SubexpressionStatistic> statistics{true};
  int32_t currentTag = -1;
  const char* currentTagName = nullptr;
  int32_t currentAttributeCode = 0;
  HashTable<String> localizedIds{true, true};
  int32_t localizedIdCounter = 0;
  String* localizedCollector = nullptr;
  char fileIdentifier[33];
  int32_t parenthesisLevel = 0;
  Stack<Operator> operators{true};
  int32_t operatorWritten = 0;
  FunctionTable calledFunctions{false, true};
  FunctionTable stubbedFunctions{false, true};
  FunctionTable definedFunctions{true, true};
  Stack<Function_Resolution_Info> openCalls{true};
  List<Function_Resolution_Info> recordedCalls{true};
  Stack<Resolution_Info> blocks[Block_Kinds] = {
      Stack<Resolution_Info>(true), Stack<Resolution_Info>(true), Stack<Resolution_Info>(true),
      Stack<Resolution_Info>(true), Stack<Resolution_Info>(true), Stack<Resolution_Info>(true),
      Stack<Resolution_Info>(true), Stack<Resolution_Info>(true), Stack<Resolution_Info>(true),
      Stack<Resolution_Info>(true), Stack<Resolution_Info>(true)};
  Resolution_Info* smtpBlock = nullptr;
  int32_t lastLine = 0;
  uint8_t linePinned = 0;
  CompilerOutput* expressionOutput = nullptr;
  CompilerOutput* suspendedOutput = nullptr;
  AttributeList attributes{this, 15, 10};
  int32_t arrayElementCount = 0;
  AttributeList* arrayList = nullptr;
  // Where the open array and TnLOCALIZED blocks began, for the report of a
  // block left open at the end of the file.
  Stack<Resolution_Info> openArray{true};
  int32_t openArrayTag = 0;
  Stack<Resolution_Info> openLocalized{true};
  AttributeValue spareValue;
  int32_t expressionKind = 0;
  int32_t interpretExpressions = 1;
  String decoded;
  // The sub-parser that checks filter texts, created on first use.
  std::unique_ptr<CompilerParser> filterParser;
  // Values of an open block, kept apart from the attribute list that the
  // tags inside it reuse: TnASSIGNARRAY/TnREFERENCEARRAY and TnLOCALIZED.
  AttributeList arraySlots{this, 5, 5};
  bool arrayFresh = false;
  AttributeList localizedSlots{this, 6, 5};
  int32_t localizedOpen = 0;
  std::unique_ptr<Tokenizer> pendingInclude;
};

}  // namespace compiler
