// The XML state machine: a streaming pass over the input chunks that builds
// the element tree as tags complete, without recursion and in linear time.
#include <cstring>

#include "builtins/Archive/Xml.h"

namespace archive {

namespace {

// Values of at and next, naming where the byte at hand belongs; SectionEnd and SectionSaved stop
// the run when an element at the section level closes.
enum State {
  Text = 0,
  AfterOpen = 1,
  Cdata = 2,
  CdataEscape = 3,
  TagName = 4,
  Instruction = 5,
  AfterStartTag = 6,
  InTag = 7,
  AttributeName = 8,
  AfterAttributeName = 9,
  AttributeValue = 10,
  Comment = 11,
  SectionEnd = 12,
  SectionSaved = 13,
};

constexpr char cdata_open[] = "![CDATA[";
constexpr int32_t cdata_open_length = 8;

bool is_space(char c) { return c == ' ' || (c >= '\t' && c <= '\r'); }
bool ends_name(char c) { return is_space(c) || c == '/' || c == '>'; }

int32_t count_lines(const char* bytes, int32_t n) {
  int32_t lines = 0;
  for (const char* p = bytes; (p = static_cast<const char*>(std::memchr(p, '\n', size_t(bytes + n - p)))); p++) lines++;
  return lines;
}

// One run of xml_parse_run.
class Machine {
public:
  // The Machine and its 512-byte token and text buffers last for one run, so a run resumed after
  // Saved starts again in Text.
  Machine(TnProgram* program, XmlParseContext* context, TnVariable* output)
      : program(program),
        context(context),
        state(context->current),
        output(output),
        token(program, 512),
        text(program, 512) {}

  // Continue means the chunk is used up and more input is needed, Failed means an error was set,
  // and Saved means a section closed with bufferPosition at the byte to resume at.
  enum Outcome { Continue, Failed, Saved };

  // Runs over the rest of the current chunk.
  Outcome Chunk();

private:
  XmlElement& Top() { return state->stack[state->stackPosition]; }
  // The bytes from start to end join the token.
  void Join(int32_t start, int32_t end) { token.Append(bytes + start, end - start); }
  // End of a tag name at byte i; false on an error. consumed says whether byte i was used.
  bool EndTagName(int32_t i, bool* consumed);
  void StoreText();
  void EndElement();

  TnProgram* program;
  XmlParseContext* context;
  XmlParseState* state;
  TnVariable* output;
  Buffer token;
  Buffer text;
  const char* bytes = nullptr;
  // next is the state InTag enters on its next non-space byte; slash says the last tag byte read
  // was '/', making the tag self-closing at its '>'.
  int32_t at = Text;
  int32_t next = AttributeName;
  bool slash = false;
  char quote = 0;
  int32_t dashes = 0;
};

void Machine::StoreText() {
  // Text gathers between tags and is stored when a tag name ends, so <a>x<b/>y</a> leaves a with
  // value "y".
  if (text.length == 0) return;
  Top().SetValue(text.bytes, text.length);
  text.length = 0;
}

// A closing tag or an empty element ends the top element: at the section
// level the section is complete, else the element is popped.
void Machine::EndElement() {
  // Level 0 means no sections, so the top is always popped. With level 2 and stackPosition 2, the
  // run stops at SectionEnd instead and the element stays.
  if (state->level != 0 && state->stackPosition == state->level)
    at = SectionEnd;
  else
    state->stackPosition--;
}

bool Machine::EndTagName(int32_t i, bool* consumed) {
  char c = bytes[i];
  // This is the offset of the '<'. In "<ab>" read from the start, '>' is byte 3 and token "ab" has
  // length 2, giving 0.
  int32_t offset = state->positionBase + i - token.length - 1;
  *consumed = true;
  slash = c == '/';
  // A token of '?' and more, as in "<?xml", is an instruction. It is left unconsumed so that
  // Instruction sees a '>' that ended the name.
  if (token.length > 1 && token.bytes[0] == '?') {
    at = Instruction;  // it also reads the byte that ended the name
    quote = 0;
    *consumed = false;
    return true;
  }
  // The first tag name read becomes the root: its key, with colons replaced, names the member of
  // output, and stack slot 0 builds it.
  if (!state->rootFound) {
    state->rootFound = 1;
    state->rootName = xml_key(program, token.bytes, token.length, context->colon);
    state->rootNameLength = token.length;
    if (output) tnVariable_Set_Struct_Member(state->rootName, state->rootNameLength, state->masterRoot, output);
    state->stack[0].Init(program, state->masterRoot, token.bytes, token.length, state->line, offset);
  } else if (token.length > 0) {
    StoreText();
    if (token.bytes[0] == '/') {
      XmlElement& top = Top();
      // A closing tag at the root slot is neither checked nor popped.
      if (state->stackPosition != 0) {
        if (token.length - 1 != top.nameLength || std::memcmp(token.bytes + 1, top.name, size_t(top.nameLength)) != 0) {
          xml_set_error(context, state->line, "Expected '/%.*s', found '%.*s'", top.nameLength, top.name, token.length,
                        token.bytes);
          return false;
        }
        EndElement();
        if (at == SectionEnd) {
          *consumed = false;
          return true;
        }
      }
    } else {
      // The top slot of the stack is never filled, so nesting stops one short of stackCapacity.
      if (state->stackPosition + 1 == state->stackCapacity) {
        xml_set_error(context, state->line, "xml depth limited to 512");
        return false;
      }
      Top().AddChild(program, &state->stack[state->stackPosition + 1], token.bytes, token.length, state->line, offset,
                     state->stackPosition < state->level, context->colon);
      state->stackPosition++;
    }
  }
  // A '/' ending the name sets slash and moves to InTag, so in "<a/>" the '>' then reaches
  // AfterStartTag, which ends a.
  at = c == '>' ? Text : InTag;
  next = AttributeName;
  return true;
}

Machine::Outcome Machine::Chunk() {
  bytes = state->buffer;
  const int32_t end = state->bufferLength;
  int32_t i = state->bufferPosition;
  while (i < end) {
    char c = bytes[i];
    switch (at) {
      // Newlines are counted here because the scanned bytes skip the count at the loop's end. c
      // becomes '<', so consuming it adds no line.
      case Text: {
        const char* open = static_cast<const char*>(std::memchr(bytes + i, '<', size_t(end - i)));
        int32_t stop = open ? int32_t(open - bytes) : end;
        state->line += count_lines(bytes + i, stop - i);
        text.Append(bytes + i, stop - i);
        i = stop;
        if (!open) continue;
        c = '<';
        at = AfterOpen;
        token.length = 0;
        break;
      }
      // Matches "![CDATA[" byte by byte. The first mismatch goes to TagName with the bytes so far,
      // so "<!-" leaves "!-" for the comment test.
      case AfterOpen:
        token.Append(&c, 1);
        if (token.length <= cdata_open_length && c == cdata_open[token.length - 1]) {
          if (token.length == cdata_open_length) {
            token.length = 0;
            at = Cdata;
          }
        } else {
          at = TagName;
        }
        break;
      case Cdata:
        // The "]]" before '>' was appended to token, so two bytes are cut before the CDATA text
        // joins text.
        if (c == '>' && token.length >= 2 && token.bytes[token.length - 1] == ']' &&
            token.bytes[token.length - 2] == ']') {
          text.Append(token.bytes, token.length - 2);
          at = Text;
        } else {
          token.Append(&c, 1);
          if (c == '\\') at = CdataEscape;
        }
        break;
      case CdataEscape:
        // A backslash followed by n or N becomes a newline, and by r or R a carriage return. Any
        // other byte follows the kept backslash.
        if (c == 'n' || c == 'N' || c == 'r' || c == 'R')
          token.bytes[token.length - 1] = (c == 'n' || c == 'N') ? '\n' : '\r';
        else
          token.Append(&c, 1);
        at = Cdata;
        break;
      case TagName: {
        if (c == '-' && token.length == 2 && token.bytes[0] == '!' && token.bytes[1] == '-') {
          at = Comment;
          dashes = 0;
          break;
        }
        int32_t start = i;
        while (i < end && !ends_name(bytes[i])) i++;
        Join(start, i);
        // A name cut by the chunk's end continues in the next chunk; token keeps its bytes for the
        // whole run.
        if (i == end) continue;
        bool consumed = true;
        if (!EndTagName(i, &consumed)) return Failed;
        // Byte i is read again in the new state without advancing.
        if (!consumed) continue;
        c = bytes[i];
        break;
      }
      case Instruction:
        if (quote) {
          if (c == quote) quote = 0;
        } else if (c == '"' || c == '\'') {
          quote = c;
        } else if (c == '>') {
          at = Text;
        }
        break;
      case AfterStartTag:
        // Entered after the '>' was consumed, this state reads no byte and does not advance i. A
        // self-closing root is not popped.
        if (slash && state->stackPosition != 0) {
          EndElement();
          if (at == SectionEnd) continue;
        }
        at = Text;
        continue;
      case InTag:
        if (c == '>') {
          at = AfterStartTag;
        } else if (is_space(c)) {
          slash = false;
        } else {
          token.length = 0;
          slash = c == '/';
          at = next;
          if (next == AttributeValue && (c == '"' || c == '\''))
            quote = c;
          else {
            quote = 0;
            token.Append(&c, 1);
          }
        }
        break;
      case AttributeName: {
        int32_t start = i;
        while (i < end && !is_space(bytes[i]) && bytes[i] != '>' && bytes[i] != '=') i++;
        Join(start, i);
        // A token ending in '/' is taken as the self-closing mark and adds no attribute: in "<a
        // />" the '/' alone is the token.
        if (i > start) slash = bytes[i - 1] == '/';
        if (i == end) continue;
        c = bytes[i];
        if (token.length > 0 && !slash) Top().AddAttribute(token.bytes, token.length, context->colon);
        if (is_space(c)) {
          at = AfterAttributeName;
          slash = false;
        } else if (c == '>') {
          at = AfterStartTag;
        } else {
          at = InTag;
          next = AttributeValue;
        }
        break;
      }
      case AfterAttributeName:
        if (c == '=') {
          at = InTag;
          next = AttributeValue;
        } else if (c == '>') {
          at = AfterStartTag;
        } else if (!is_space(c)) {
          token.length = 0;
          token.Append(&c, 1);
          slash = c == '/';
          at = AttributeName;
        }
        break;
      case AttributeValue: {
        int32_t start = i;
        if (quote) {
          // A quoted value runs to the matching quote, which is then consumed as byte i; an
          // unquoted value ends at white space or '>'.
          const char* close = static_cast<const char*>(std::memchr(bytes + i, quote, size_t(end - i)));
          i = close ? int32_t(close - bytes) : end;
        } else {
          while (i < end && !is_space(bytes[i]) && bytes[i] != '>') i++;
        }
        state->line += count_lines(bytes + start, i - start);
        Join(start, i);
        if (!quote && i > start) slash = bytes[i - 1] == '/';
        if (i == end) continue;
        c = bytes[i];
        Top().SetAttributeValue(token.bytes, token.length);
        // An unquoted value ended by '>' has consumed it, so the tag is done.
        at = (!quote && c == '>') ? AfterStartTag : InTag;
        next = AttributeName;
        break;
      }
      case Comment:
        // Two or more dashes before '>' end the comment, so "--->" also ends it.
        if (c == '>' && dashes >= 2)
          at = Text;
        else
          dashes = c == '-' ? dashes + 1 : 0;
        break;
      case SectionEnd:
        // Consumes the closing '>'; the next byte, unconsumed, moves to SectionSaved.
        if (c != '>') {
          at = SectionSaved;
          continue;
        }
        break;
      case SectionSaved:
        state->bufferPosition = i;
        return Saved;
    }
    // Byte i was consumed.
    if (c == '\n') state->line++;
    i++;
  }
  state->bufferPosition = end;
  return Continue;
}

}  // namespace

int32_t xml_parse_run(TnProgram* program, XmlParseContext* context, TnVariable* output, int32_t* eof) {
  XmlParseState* state = context->current;
  *eof = 0;
  // With restart set, the slot of the section completed in the last run is popped and its parent's
  // children cleared; otherwise the last error is cleared.
  if (state->restart) {
    state->restart = 0;
    if (state->stackPosition > 0) {
      state->stackPosition--;
      state->stack[state->stackPosition].ClearChildren();
    }
  } else {
    xml_clear_error(context);
  }
  Machine machine(program, context, output);
  for (;;) {
    if (state->bufferPosition >= state->bufferLength) {
      // Offsets stay absolute: after an 8192-byte chunk, byte 5 of the next chunk has offset 8197.
      state->positionBase += state->bufferLength;
      state->bufferLength = state->bufferPosition = 0;
      int32_t got = state->file ? tnFile_Read(state->file, state->buffer, state->bufferCapacity) : 0;
      // A read giving 0 or less, or a text state with no file, ends the run with eof set and
      // result 1.
      if (got <= 0) {
        if (state->file) tnFile_Close(state->file);
        state->file = nullptr;
        *eof = 1;
        return 1;
      }
      state->bufferLength = got;
    }
    switch (machine.Chunk()) {
      case Machine::Failed:
        return 0;
      case Machine::Saved:
        return 1;
      case Machine::Continue:
        break;
    }
  }
}

}  // namespace archive
