// Element builders: each element of the output tree is a structure with its
// name, place, attributes, children by tag and in order, and its text.
#include <cstring>
#include <string>

#include "builtins/Archive/Xml.h"

namespace archive {

namespace {

// A member name with every ':' replaced; the name itself when nothing changes.
class Key {
public:
  // Without a ':' to change, or when the replacement is ':' itself, text points at the caller's
  // bytes. Otherwise it points at this object's own copy, where "a:b" with colon '_' reads "a_b".
  // Either way the key holds only while the caller's name and this object live.
  Key(const char* name, int32_t length, char colon) : text(name), length(length) {
    if (colon == ':' || !std::memchr(name, ':', size_t(length))) return;
    copy.assign(name, size_t(length));
    for (char& c : copy)
      if (c == ':') c = colon;
    text = copy.data();
  }
  const char* text;
  int32_t length;

private:
  std::string copy;
};

int32_t length_of(const char* name) { return int32_t(std::strlen(name)); }

// Passes 1 as the last argument where existing_member passes 0. Callers use this result directly,
// while existing_member's result is tested before use.
TnVariable* member(TnVariable* structure, const char* name) {
  return tnVariable_Struct_Member(name, length_of(name), structure, 1);
}

TnVariable* existing_member(TnVariable* structure, const char* name) {
  return tnVariable_Struct_Member(name, length_of(name), structure, 0);
}

// Replaces a member with a new empty variable, which the structure then holds.
TnVariable* fresh_member(TnVariable* structure, const char* name) {
  TnVariable* variable = tnVariable_Allocate("", 0, nullptr, 0);
  tnVariable_Set_Struct_Member(name, length_of(name), variable, structure);
  tnVariable_Free(variable);
  return variable;
}

// Reads and writes through member, so the named member exists in both structures afterwards.
void copy_member(TnVariable* from, TnVariable* to, const char* name) {
  tnVariable_SetValue_Variable(member(to, name), member(from, name));
}

}  // namespace

void XmlElement::Init(TnProgram* program, TnVariable* variable, const char* text, int32_t length, int32_t line,
                      int32_t offset) {
  // The buffer grows to the larger of length + 1 and double its capacity: capacity 16 and a
  // 20-byte name give 32, while capacity 10 and a 30-byte name give 31. The old bytes are not
  // kept, since the name is written next.
  if (length + 1 > nameCapacity) {
    tnProgram_Free(program, name);
    nameCapacity = length + 1 > 2 * nameCapacity ? length + 1 : 2 * nameCapacity;
    name = static_cast<char*>(tnProgram_Allocate(program, nameCapacity));
  }
  std::memcpy(name, text, size_t(length));
  name[length] = '\0';
  nameLength = length;
  element = variable;
  // The slot may hold an earlier element, so the cached member pointers are dropped and the Add
  // and Set methods fetch them again from the new element.
  children = tags = value = attribute = currentAttribute = nullptr;
  tnVariable_SetValue(member(element, "name"), text, length);
  tnVariable_SetValue_Integer(member(element, "lineno"), line);
  tnVariable_SetValue_Integer(member(element, "offset"), offset);
}

void XmlElement::InitFrom(TnProgram* program, TnVariable* variable, TnVariable* stored) {
  int32_t length = 0;
  const char* text = tnVariable_Value(member(stored, "name"), &length);
  Init(program, variable, text, length, tnVariable_Value_Integer(member(stored, "lineno")),
       tnVariable_Value_Integer(member(stored, "offset")));
  // The saved attribute structure is set as the new element's member rather than rebuilt name by
  // name.
  if (TnVariable* attributes = existing_member(stored, "attribute")) {
    tnVariable_Set_Struct_Member("attribute", 9, attributes, element);
    attribute = attributes;
  }
}

void XmlElement::AddChild(TnProgram* program, XmlElement* child, const char* text, int32_t length, int32_t line,
                          int32_t offset, bool fresh, char colon) {
  if (fresh) {
    // Above the section level only the newest child stays.
    tags = fresh_member(element, "tags");
    children = fresh_member(element, "children");
  } else {
    // Otherwise the cached pointers are reused, so siblings accumulate: a second <item> lands at
    // tags.item[2] and at the next index of children.
    if (!tags) tags = member(element, "tags");
    if (!children) children = member(element, "children");
  }
  // Only the tags key has colons replaced; the child's own name member keeps the text as written.
  Key key(text, length, colon);
  TnVariable* named = tnVariable_Struct_Member(key.text, key.length, tags, 1);
  TnVariable* variable = tnVariable_Array_Element(tnVariable_ElementsUsed(named) + 1, named, 1);
  tnVariable_Set_Array_Element(tnVariable_ElementsUsed(children) + 1, variable, children);
  child->Init(program, variable, text, length, line, offset);
}

void XmlElement::AddChildFrom(TnProgram* program, XmlElement* child, TnVariable* stored, char colon) {
  int32_t length = 0;
  const char* text = tnVariable_Value(member(stored, "name"), &length);
  AddChild(program, child, text, length, tnVariable_Value_Integer(member(stored, "lineno")),
           tnVariable_Value_Integer(member(stored, "offset")), true, colon);
  // Attached after AddChild, so that it lands on the child->element just made.
  if (TnVariable* attributes = existing_member(stored, "attribute")) {
    tnVariable_Set_Struct_Member("attribute", 9, attributes, child->element);
    child->attribute = attributes;
  }
}

void XmlElement::AddAttribute(const char* text, int32_t length, char colon) {
  if (!attribute) attribute = member(element, "attribute");
  Key key(text, length, colon);
  currentAttribute = tnVariable_Struct_Member(key.text, key.length, attribute, 1);
  // Reset to empty, so an attribute with no value, or a repeated name, keeps no earlier value
  // until SetAttributeValue runs.
  tnVariable_SetValue(currentAttribute, "", 0);
}

void XmlElement::SetAttributeValue(const char* text, int32_t length) {
  // Without a current attribute, as when no name was added before the value, the text is dropped.
  if (currentAttribute) tnVariable_SetValue(currentAttribute, text, length);
}

void XmlElement::SetValue(const char* text, int32_t length) {
  // Each call replaces the value, so of several text runs stored for one element only the last
  // stays.
  if (!value) value = member(element, "value");
  tnVariable_SetValue(value, text, length);
}

void XmlElement::ClearChildren() {
  tnVariable_Delete_Struct_Member("tags", 4, element);
  tnVariable_Delete_Struct_Member("children", 8, element);
  // Dropping the cached pointers makes the next AddChild create both members again.
  tags = children = nullptr;
}

void XmlElement::CopyTo(TnVariable* target) {
  copy_member(element, target, "name");
  copy_member(element, target, "lineno");
  copy_member(element, target, "offset");
  // The attributes of an open element no longer change: the saved state shares them.
  if (TnVariable* attributes = existing_member(element, "attribute"))
    tnVariable_Set_Struct_Member("attribute", 9, attributes, target);
}

void XmlElement::FreeName(TnProgram* program) {
  tnProgram_Free(program, name);
  // Capacity 0 makes the next Init allocate a fresh buffer.
  name = nullptr;
  nameCapacity = nameLength = 0;
}

}  // namespace archive
