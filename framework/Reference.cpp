// References, and turning a variable into one in place.
#include <new>
#include <utility>

#include "framework/Variable.h"

// A variable becomes a reference in place, so the two must be laid out alike.
static_assert(sizeof(ReferenceVariable) == sizeof(Variable));
static_assert(alignof(ReferenceVariable) == alignof(Variable));

ReferenceVariable::ReferenceVariable(const char* name, int32_t nameLength, Variable* target)
    : Variable(name, nameLength) {
  this->target = target;
  target->Retain();
}

ReferenceVariable::ReferenceVariable(const String& name, Variable* base, List<AggregateIndex>* path)
    : Variable(name.data, name.length) {
  target = path ? base->ElementByPath(path, 1) : base;
  target->Retain();
}

ReferenceVariable::ReferenceVariable(Adopting, String&& name, int32_t refCount, Variable* target) {
  this->name = std::move(name);
  this->refCount = refCount;
  this->target = target;
}

void ReferenceVariable::Retain() {
  target->Retain();
  Variable::Retain();
}

void ReferenceVariable::Release() {
  target->Release();
  Variable::Release();
}

void ReferenceVariable::Make_Reference(Variable* newTarget) {
  // Refusing a target with our real identity keeps chains from looping.
  if (newTarget == this || newTarget == target || newTarget->RealIdentity() == target->RealIdentity()) return;
  for (int32_t i = 0; i < refCount; ++i) {
    newTarget->Retain();
    target->Release();
  }
  target = newTarget;
}

void Variable::Make_Reference(Variable* newTarget) {
  if (newTarget == this || newTarget->RealIdentity() == this) return;
  const int32_t count = refCount;
  // The target may live among our own elements: hold it before they go.
  for (int32_t i = 0; i < count; ++i) newTarget->Retain();
  String keptName(std::move(name));
  // Holders keep this address, so the reference is built in the same place.
  // Their old pointers then reach an object of another type: never build with
  // -fstrict-vtable-pointers, which lets calls through them keep the old type.
  this->Variable::~Variable();
  new (this) ReferenceVariable(ReferenceVariable::Adopting{}, std::move(keptName), count, newTarget);
}
