/*
 * Implements the value cell. A scalar keeps up to three forms (text, integer, double), with bits
 * in valid saying which are current and valueType recording which one was stored. Readers fill a
 * missing form on demand through the Cache methods. Setters assign one form and then call
 * StoreOnly, so the other forms go stale and any aggregate elements are dropped. Copies read
 * through references to RealIdentity and deep-copy element trees; ImmutableVariable ignores
 * writes, and VariableList retains what it holds.
 */
#include "framework/Variable.h"

#include <cstdlib>

#include "framework/Number.h"

// Leading and inner zeros are skipped and one '.' is allowed. For example "0.00" and "" are false,
// while "0.0.0" is true at its second '.' and "-0" is true at the '-'.
bool text_is_true(const char* text, int32_t length) {
  bool point = false;
  for (int32_t i = 0; i < length; ++i) {
    if (text[i] == '0') continue;
    if (text[i] != '.' || point) return true;
    point = true;
  }
  return false;
}

// Both bounds are exclusive and lie just outside the range. So 2147483647.9 gives 2147483647 and
// -2147483648.5 gives INT32_MIN by truncation, while 2147483648.0 also gives INT32_MIN, but by the
// test.
int32_t double_to_int32(double value) {
  // Written so that NaN fails the test too.
  if (!(value > -2147483649.0 && value < 2147483648.0)) return INT32_MIN;
  return int32_t(value);
}

Variable::Variable(const char* name, int32_t nameLength) : name(name, nameLength) {}

// Only the integer form is marked valid. The double is derived again from the integer when it is
// first asked for.
Variable::Variable(const char* name, int32_t nameLength, int value)
    : name(name, nameLength), integer(value), number(value), valid(kIntegerValid), valueType(::ValueType::Integer) {}

// The integer form is also marked valid, holding the truncated value: 3.7 caches 3, and NaN caches
// INT32_MIN.
Variable::Variable(const char* name, int32_t nameLength, double value)
    : name(name, nameLength),
      integer(double_to_int32(value)),
      number(value),
      valid(kIntegerValid | kNumberValid),
      valueType(::ValueType::Double) {}

Variable::Variable(const char* name, int32_t nameLength, const char* text, int32_t textLength)
    : name(name, nameLength), text(text, textLength), valid(kTextValid), valueType(::ValueType::Text) {}

Variable::Variable(const String& name, const String& text)
    : name(name), text(text), valid(kTextValid), valueType(::ValueType::Text) {}

Variable::Variable(const char* name, int32_t nameLength, char* buffer, int32_t length, int32_t size)
    : name(name, nameLength), text(buffer, length, size), valid(kTextValid), valueType(::ValueType::Text) {}

// The refCount is not copied, so the copy starts with its own single reference.
Variable::Variable(const Variable& other) : name(other.name) { SetValue_Variable(const_cast<Variable*>(&other)); }

Variable::~Variable() { delete elements; }

void Variable::DropElements() {
  delete elements;
  elements = nullptr;
  shape = VariableShape::Scalar;
}

void Variable::StoreOnly(uint32_t bit, ::ValueType type) {
  valid = bit;
  valueType = type;
  if (IsAggregate()) DropElements();
}

// A scalar's text is cached once and kept until a setter or Clear invalidates it.
const String& Variable::Value() {
  if (IsAggregate()) {
    // Rebuilt on every call, never marked valid: the elements may change.
    text.Assign("", 0);
    AppendValue(text);
  } else if (!(valid & kTextValid)) {
    CacheText();
  }
  return text;
}

int Variable::Value_Integer() {
  if (IsAggregate()) return 0;
  if (!(valid & kIntegerValid)) CacheInteger();
  return integer;
}

double Variable::Value_Double() {
  if (IsAggregate()) return 0;
  if (!(valid & kNumberValid)) CacheDouble();
  return number;
}

// Text is parsed before any cached double, so error reports a non-numeric text. A failed parse
// leaves kNumberValid unset, so the next call parses again.
double Variable::NumericValue(int* error) {
  int ignored;
  if (!error) error = &ignored;
  *error = 0;
  if (IsAggregate()) {
    *error = 1;
    return 0;
  }
  // A stored double is the value itself: its cached text may have been
  // rounded (at most 20 decimals) and must not be read back over it.
  if (valueType == ::ValueType::Double && (valid & kNumberValid)) return number;
  if (valid & kTextValid) {
    number = parse_double(text.CStr(), text.length, text.capacity, error);
    if (!*error) valid |= kNumberValid;
    return number;
  }
  if (valid & kNumberValid) return number;
  if (valid & kIntegerValid) {
    number = integer;
    valid |= kNumberValid;
    return number;
  }
  return 0;
}

bool Variable::IsTrue() {
  if (IsAggregate()) return text_is_true(Value());
  // The representation that was stored decides: a cached text such as "-0"
  // for the double -0.0 must not change the answer.
  switch (valueType) {
    case ::ValueType::Text:
      if (valid & kTextValid) return text_is_true(text);
      break;
    case ::ValueType::Double:
      if (valid & kNumberValid) return number != 0;
      break;
    case ::ValueType::Integer:
      if (valid & kIntegerValid) return integer != 0;
      break;
    case ::ValueType::None:
      break;
  }
  // Reached when the stored type's form is not valid. The order of this fallback is text, then
  // double, then integer. With nothing valid, CacheText produces "" and the answer is false.
  if (valid & kTextValid) return text_is_true(text);
  if (valid & kNumberValid) return number != 0;
  if (valid & kIntegerValid) return integer != 0;
  CacheText();
  return text_is_true(text);
}

// The integer 0 is not empty, but the text "" is.
bool Variable::IsEmpty() {
  if (IsAggregate()) return false;
  if (valid & kTextValid) return text.length == 0;
  return !(valid & (kIntegerValid | kNumberValid));
}

void Variable::Clear() {
  if (valid & kTextValid) text.Assign("", 0);
  if (IsAggregate()) DropElements();
  valid = 0;
  valueType = ::ValueType::None;
}

void Variable::SetName(const String& newName) { name = newName; }

// Assigning a variable to itself, even through a chain of references, changes nothing. After an
// aggregate copy, valid is 0, so any scalar forms left behind are stale.
int Variable::SetValue_Variable(Variable* source) {
  Variable* real = source->RealIdentity();
  if (real == this) return 1;
  // Our old elements may hold the source: they go only after the copy.
  AggregateElementTree* old = elements;
  if (AggregateElementTree* tree = real->Elements()) {
    elements = new AggregateElementTree(*tree);
    shape = real->Shape();
    valid = 0;
    valueType = ::ValueType::None;
  } else {
    CopyScalar(real);
    elements = nullptr;
    shape = VariableShape::Scalar;
  }
  delete old;
  return 1;
}

void Variable::CopyForms(Variable* source) {
  valid = source->valid;
  valueType = source->valueType;
  if (valid & kTextValid) text.Assign(source->text);
  if (valid & kIntegerValid) integer = source->integer;
  if (valid & kNumberValid) number = source->number;
}

// The source's Kind decides how much is copied. The engine classes give a single form, while Plain
// and Reference copy every valid form along with valueType.
void Variable::CopyScalar(Variable* source) {
  switch (source->Kind()) {
    case VariableKind::Null:
      valid = 0;
      valueType = ::ValueType::None;
      return;
    case VariableKind::AsInteger:
      integer = source->Value_Integer();
      valid = kIntegerValid;
      valueType = ::ValueType::Integer;
      return;
    case VariableKind::AsText:
      text.Assign(source->Value());
      valid = kTextValid;
      valueType = ::ValueType::Text;
      return;
    case VariableKind::AsForms:
      CopyForms(source);
      // Reached when the source had no valid form or no stored type. In that case the source's
      // NativeType picks the one form that is read.
      if (valueType != ::ValueType::None && valid) return;
      switch (source->NativeType()) {
        case ::ValueType::Integer:
          integer = source->Value_Integer();
          valid = kIntegerValid;
          valueType = ::ValueType::Integer;
          return;
        case ::ValueType::Double:
          number = source->Value_Double();
          valid = kNumberValid;
          valueType = ::ValueType::Double;
          return;
        default:
          text.Assign(source->Value());
          valid = kTextValid;
          valueType = ::ValueType::Text;
          return;
      }
    case VariableKind::Plain:
    case VariableKind::Reference:
      // A source with nothing valid first caches its text through Value, so the copy receives that
      // text rather than no form at all.
      if (!source->valid) source->Value();
      CopyForms(source);
      return;
  }
}

int Variable::SetValue(const char* newText, int length) {
  text.Assign(newText, length);
  StoreOnly(kTextValid, ::ValueType::Text);
  return 1;
}

// The buffer becomes the text's own; the caller must not free it.
int Variable::SetValue_Nocopy(char* buffer, int length, int size) {
  text.Adopt(buffer, length, size);
  StoreOnly(kTextValid, ::ValueType::Text);
  return 1;
}

int Variable::SetValue_Integer(int value) {
  integer = value;
  StoreOnly(kIntegerValid, ::ValueType::Integer);
  return 1;
}

int Variable::SetValue_Double(double value) {
  number = value;
  StoreOnly(kNumberValid, ::ValueType::Double);
  return 1;
}

// The object may be deleted here, so the caller must not touch it after its last Release.
void Variable::Release() {
  if (--refCount == 0) delete this;
}

// The double takes precedence over the integer when both are valid. For example, the double
// constructor with 3.7 gives text from 3.7, not "3".
void Variable::CacheText() {
  if (IsAggregate()) {
    text.Assign("", 0);
    valid |= kTextValid;
    AppendValue(text);
    return;
  }
  int32_t length = 0, size = 0;
  if (valid & kNumberValid) {
    char* digits = format_double(number, &length, &size, -1);
    text.Adopt(digits, length, size);
  } else if (valid & kIntegerValid) {
    char* digits = format_int(integer, &length, &size);
    text.Adopt(digits, length, size);
  } else {
    text.Assign("", 0);
  }
  valid |= kTextValid;
}

// The double takes precedence over the text. When parse_int reports an error, the text is parsed
// as a double and then truncated, which also leaves the double cached.
void Variable::CacheInteger() {
  if (IsAggregate()) {
    integer = 0;
  } else if (valid & kNumberValid) {
    integer = double_to_int32(number);
  } else if (valid & kTextValid) {
    int error = 0;
    integer = parse_int(text.CStr(), text.length, &error);
    if (error) {
      CacheDouble();
      integer = double_to_int32(number);
    }
  } else {
    integer = 0;
  }
  valid |= kIntegerValid;
}

// Text takes precedence over the integer. The parse error is not kept, so the parsed result is
// marked valid either way.
void Variable::CacheDouble() {
  if (IsAggregate()) {
    number = 0;
  } else if (valid & kTextValid) {
    int error = 0;
    number = parse_double(text.CStr(), text.length, text.capacity, &error);
  } else if (valid & kIntegerValid) {
    number = integer;
  } else {
    number = 0;
  }
  valid |= kNumberValid;
}

ImmutableVariable::~ImmutableVariable() {
  if (nullElement) nullElement->Release();
}

// The call is refused, but it still owns the buffer it was handed, so the buffer is freed.
int ImmutableVariable::SetValue_Nocopy(char* buffer, int, int) {
  free(buffer);
  return 1;
}

// Made once per immutable variable and shared by its lookups; the destructor releases it.
Variable* ImmutableVariable::NullElement() {
  if (!nullElement) nullElement = new NULLVariable();
  return nullElement;
}

Variable* ImmutableVariable::Element(const AggregateIndex& key, int create) {
  Variable* found = Variable::Element(key, 0);
  return found || !create ? found : NullElement();
}

// Each step looks up without creating. A missing step yields the null element only when create is
// set. A null path gives the variable itself.
Variable* ImmutableVariable::ElementByPath(List<AggregateIndex>* path, int create) {
  Variable* current = this;
  if (!path) return current;
  for (AggregateIndex* key = path->First(); key; key = path->Next()) {
    current = current->Element(*key, 0);
    if (!current) return create ? NullElement() : nullptr;
  }
  return current;
}

// Never reports an error.
double NULLVariable::NumericValue(int* error) {
  if (error) *error = 0;
  return number;
}

void VariableList::Insert(Variable* item, ListPosition position) {
  if (item) item->Retain();
  List::Insert(item, position);
}

// With retain unset, the list takes over the caller's reference instead of adding one.
void VariableList::InsertRetained(Variable* item, ListPosition position, int retain) {
  List::Insert(item, position);
  if (retain && item) item->Retain();
}

// The list deletes itself, so it must have been made with new, and the caller must not use it
// afterwards.
void VariableList::Free() {
  Clear();
  delete this;
}
