// The value cell of the scripting language: a named, reference-counted
// scalar kept in up to three representations, or an array or structure.
// The class layouts and the order of the virtual operations are shared with
// the engine.
#pragma once

#include <cstdint>

#include "framework/Aggregate.h"
#include "framework/List.h"
#include "framework/String.h"

class NULLVariable;

enum class ValueType : int32_t { None = 0, Text = 1, Integer = 2, Double = 3 };
enum class VariableShape : int32_t { Structure = 0, Array = 1, Scalar = 2 };
// 3 to 5 are engine classes on top of this model: copied as an integer, as a
// text, or by their valid forms.
enum class VariableKind : int32_t { Plain = 0, Reference = 1, Null = 2, AsInteger = 3, AsText = 4, AsForms = 5 };

// Truth of a text: false when empty or only '0's with at most one '.'.
bool text_is_true(const char* text, int32_t length);
inline bool text_is_true(const String& text) { return text_is_true(text.CStr(), text.length); }

// Truncation toward zero; NaN and values outside the 32-bit range give INT32_MIN.
int32_t double_to_int32(double value);

class Variable {
public:
  // Bits of `valid`: which representations hold the value.
  static constexpr uint32_t kTextValid = 1, kIntegerValid = 2, kNumberValid = 4;

  String name;
  String text;
  int32_t integer = 0;
  double number = 0;
  uint32_t valid = 0;
  ::ValueType valueType = ::ValueType::None;
  VariableShape shape = VariableShape::Scalar;
  AggregateElementTree* elements = nullptr;
  int32_t refCount = 1;
  String scratch;           // for callers; never filled here
  Variable* target = nullptr;  // used by ReferenceVariable only

  Variable() = default;
  Variable(const char* name, int32_t nameLength);
  Variable(const char* name, int32_t nameLength, int value);
  Variable(const char* name, int32_t nameLength, double value);
  Variable(const char* name, int32_t nameLength, const char* text, int32_t textLength);
  Variable(const String& name, const String& text);
  // Takes over the heap buffer.
  Variable(const char* name, int32_t nameLength, char* buffer, int32_t length, int32_t size);
  // Deep copy of aggregates; references are read through.
  Variable(const Variable& other);
  Variable& operator=(const Variable&) = delete;

  virtual ~Variable();
  virtual const String& Name() { return name; }
  virtual Variable* NextIdentity() { return this; }
  virtual Variable* RealIdentity() { return this; }
  virtual const String& Value();
  virtual int Value_Integer();
  virtual double Value_Double();
  virtual double NumericValue(int* error);
  virtual VariableKind Kind() { return VariableKind::Plain; }
  virtual ::ValueType ValueType() { return valueType; }
  virtual ::ValueType NativeType() { return ::ValueType::Text; }
  virtual bool IsTrue();
  virtual bool IsEmpty();
  virtual void Clear();
  virtual AggregateElementTree* Elements() { return elements; }
  virtual VariableShape Shape() { return shape; }
  virtual int RefCount() { return refCount; }
  virtual void SetName(const String& name);
  virtual int SetValue_Variable(Variable* source);
  virtual int SetValue(const char* text, int length);
  virtual int SetValue_Nocopy(char* buffer, int length, int size);
  virtual int SetValue_Integer(int value);
  virtual int SetValue_Double(double value);
  virtual String& Scratch() { return scratch; }
  virtual Variable* ElementByPath(List<AggregateIndex>* path, int create);
  virtual Variable* Element(const AggregateIndex& key, int create);
  virtual void SetElement(const AggregateIndex& key, Variable* value);
  virtual void Insert_Array_Element(int position, Variable* value);
  virtual void DeleteElement(const AggregateIndex& key, int renumber);
  virtual void Delete_Array_Elements(int first, int count, int renumber);
  virtual void Array_Merge(Variable* source, int first, int count, int position, int copy);
  virtual void Array_Copy(Variable* source, int first, int count, int position, int copy);
  virtual int Array_Max();
  virtual int Array_Min();
  virtual int Array_Next(int index);
  virtual int Array_Previous(int index);
  virtual int ElementsUsed();
  virtual void Retain() { ++refCount; }
  virtual void Release();
  virtual void CacheText();
  virtual void CacheInteger();
  virtual void CacheDouble();
  virtual void Reshape(VariableShape shape);
  virtual void AppendValue(String& out);
  virtual void Make_Reference(Variable* target);

protected:
  bool IsAggregate() const { return shape != VariableShape::Scalar; }
  // Leaves the aggregate shape, deleting the elements.
  void DropElements();
  // Stores one representation: valid becomes exactly its bit.
  void StoreOnly(uint32_t bit, ::ValueType type);
  void CopyScalar(Variable* source);
  void CopyForms(Variable* source);
  void StoreCopy(int32_t index, Variable* value, int copy);
  void CopyElements(Variable* real, int first, int count, int position, int copy);
  void MergeElements(Variable* real, int first, int count, int position, int copy);
};

// Refuses every change silently; lookups never create.
class ImmutableVariable : public Variable {
public:
  using Variable::Variable;
  ImmutableVariable() = default;
  // A copy of the value; the null element is never shared.
  explicit ImmutableVariable(const Variable& other) : Variable(other) {}
  ImmutableVariable(const ImmutableVariable& other) : Variable(other) {}
  ~ImmutableVariable() override;

  void Clear() override {}
  int SetValue_Variable(Variable*) override { return 1; }
  int SetValue(const char*, int) override { return 1; }
  int SetValue_Nocopy(char* buffer, int length, int size) override;
  int SetValue_Integer(int) override { return 1; }
  int SetValue_Double(double) override { return 1; }
  Variable* ElementByPath(List<AggregateIndex>* path, int create) override;
  Variable* Element(const AggregateIndex& key, int create) override;
  void SetElement(const AggregateIndex&, Variable*) override {}
  void Insert_Array_Element(int, Variable*) override {}
  void DeleteElement(const AggregateIndex&, int) override {}
  void Delete_Array_Elements(int, int, int) override {}
  void Array_Merge(Variable*, int, int, int, int) override {}
  void Array_Copy(Variable*, int, int, int, int) override {}
  void Make_Reference(Variable*) override {}

protected:
  // Answers lookups that would create; made on first need.
  NULLVariable* nullElement = nullptr;
  Variable* NullElement();
};

// The value that stands for a missing one.
class NULLVariable : public ImmutableVariable {
public:
  NULLVariable() = default;

  const String& Value() override { return text; }
  int Value_Integer() override { return integer; }
  double Value_Double() override { return number; }
  double NumericValue(int* error) override;
  VariableKind Kind() override { return VariableKind::Null; }
  bool IsTrue() override { return false; }
  bool IsEmpty() override { return true; }
  Variable* ElementByPath(List<AggregateIndex>*, int create) override { return create ? this : nullptr; }
  Variable* Element(const AggregateIndex&, int create) override { return create ? this : nullptr; }
};

// Stands for its target: holds one reference to the target for every
// reference held on itself.
class ReferenceVariable : public Variable {
public:
  ReferenceVariable(const char* name, int32_t nameLength, Variable* target);
  // Target is the element of base at path (created), or base itself.
  ReferenceVariable(const String& name, Variable* base, List<AggregateIndex>* path);
  ReferenceVariable(const ReferenceVariable&) = delete;
  // Frees its own texts only; the references to the target go with Release.
  ~ReferenceVariable() override = default;

  Variable* NextIdentity() override { return target; }
  Variable* RealIdentity() override { return target->RealIdentity(); }
  const String& Value() override { return target->Value(); }
  int Value_Integer() override { return target->Value_Integer(); }
  double Value_Double() override { return target->Value_Double(); }
  double NumericValue(int* error) override { return target->NumericValue(error); }
  VariableKind Kind() override { return VariableKind::Reference; }
  ::ValueType ValueType() override { return target->ValueType(); }
  ::ValueType NativeType() override { return target->NativeType(); }
  bool IsTrue() override { return target->IsTrue(); }
  bool IsEmpty() override { return target->IsEmpty(); }
  void Clear() override { target->Clear(); }
  AggregateElementTree* Elements() override { return target->Elements(); }
  VariableShape Shape() override { return target->Shape(); }
  int SetValue_Variable(Variable* source) override { return target->SetValue_Variable(source); }
  int SetValue(const char* text, int length) override { return target->SetValue(text, length); }
  int SetValue_Nocopy(char* buffer, int length, int size) override {
    return target->SetValue_Nocopy(buffer, length, size);
  }
  int SetValue_Integer(int value) override { return target->SetValue_Integer(value); }
  int SetValue_Double(double value) override { return target->SetValue_Double(value); }
  String& Scratch() override { return target->Scratch(); }
  Variable* ElementByPath(List<AggregateIndex>* path, int create) override {
    return target->ElementByPath(path, create);
  }
  Variable* Element(const AggregateIndex& key, int create) override { return target->Element(key, create); }
  void SetElement(const AggregateIndex& key, Variable* value) override { target->SetElement(key, value); }
  void Insert_Array_Element(int position, Variable* value) override {
    target->Insert_Array_Element(position, value);
  }
  void DeleteElement(const AggregateIndex& key, int renumber) override { target->DeleteElement(key, renumber); }
  void Delete_Array_Elements(int first, int count, int renumber) override {
    target->Delete_Array_Elements(first, count, renumber);
  }
  void Array_Merge(Variable* source, int first, int count, int position, int copy) override {
    target->Array_Merge(source, first, count, position, copy);
  }
  void Array_Copy(Variable* source, int first, int count, int position, int copy) override {
    target->Array_Copy(source, first, count, position, copy);
  }
  int Array_Max() override { return target->Array_Max(); }
  int Array_Min() override { return target->Array_Min(); }
  int Array_Next(int index) override { return target->Array_Next(index); }
  int Array_Previous(int index) override { return target->Array_Previous(index); }
  int ElementsUsed() override { return target->ElementsUsed(); }
  void Retain() override;
  void Release() override;
  void Make_Reference(Variable* newTarget) override;
  virtual VariableKind TargetKind() { return target->Kind(); }

private:
  friend class Variable;
  struct Adopting {};
  // For Variable::Make_Reference: the references to target are already taken.
  ReferenceVariable(Adopting, String&& name, int32_t refCount, Variable* target);
};

// Holds one reference to each variable in it.
class VariableList : public List<Variable> {
public:
  VariableList() : List(true) {}
  ~VariableList() override { Clear(); }

  void Insert(Variable* item, ListPosition position) override;
  void FreeItem(Variable* item) override {
    if (item) item->Release();
  }
  // Retains only when retain is set: the caller may hand over its own reference.
  virtual void InsertRetained(Variable* item, ListPosition position, int retain);
  // Releases every item and deletes the list.
  virtual void Free();
};
