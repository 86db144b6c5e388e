// The interface every builtin library shares with its loaders: the function
// table it exports, the calling form of a builtin body, and the host entry
// points that a library binds by name at registration. Included by the
// libraries' binding, the compiler's table reader and the test host; it
// depends on nothing else, so it sits below all of them.
#pragma once

#include <cstdint>

// Handles of the engine, opaque to the libraries.
struct TnProgram;
// TnVariable and the other handles below are declared but never defined, so library code can hold
// and pass their pointers but can neither read a field nor make one itself; every use goes through
// a host entry. TnVariable is the one most entries take or return: a BuiltinBody fills one as its
// result, tnVariable_Allocate and tnVariable_Allocate_Copy make new ones, and the list and hash
// entries yield them by position, by name and length, or in order.
struct TnVariable;
// Made by tnVariableList_Allocate and given back with tnVariableList_Free. Several entries fill a
// list the caller passes in: the program's local, system and global variables,
// tnVariable_Aggregate_List and tnDirectory_Listing. tnProgram_RunFunction takes one as the
// arguments of the call it makes. A list is walked with First, Current and Next, each returning a
// TnVariable pointer.
struct TnVariableList;
// The parameters a BuiltinBody receives come as one of these. Members are found by name and length
// with tnVariableHash_Find or by position with tnVariableHash_Index, and
// tnVariableHash_ReplaceVariable swaps the one at a position. tnProgram_Global_VariableHash and
// tnProgram_System_VariableHash return one for a given program.
struct TnVariableHash;
// Returned by tnFile_Open and tnFile_MakeTemporary and ended with tnFile_Close. Reading, writing,
// seeking, locking ranges and the owner and group queries take an open file. The path entries
// (exists, size, delete, rename and the like) instead take a program, a location number and a path
// with its length, so they need no open file. tnFile_Error takes both a program and a file.
struct TnFile;
// Returned by tnNetwork_HTTP_Request, which takes the method, URL, version, headers and a body
// with its length. The status code, content length and body are then read through the
// tnHTTPResponse_ entries until tnHTTPResponse_Close.
struct TnHTTPResponse;
// tnProgram_SystemLibrary returns one for a name. Its routines then come back by name as untyped
// addresses from tnSystemLibrary_GetFunction, and the caller must cast each to the routine's real
// type. tnSystemLibrary_Error gives its text, with the length through the int32_t pointer.
struct TnSystemLibrary;
// Opened by tnNetwork_Connect or tnNetwork_Connect_SSL (host and port) or by tnNetwork_Open_URL
// (URL with length). Read, read-line, write and error take it, and tnNetwork_Close ends it.
struct TnNetworkConnection;
// Built from text by tnProgram_Compile_Dynamic_Expression, whose errorText and errorLength are
// out-parameters. It is then run by the two execute entries against a context the caller gives:
// one stores into a result variable and one into an int32_t answer.
struct TnExpression;
// Taken only by the tnConfig_ entries. They set numbered settings as text or integer, register
// libraries of four kinds (commerce, database, builtin, system) by name and path, and set global
// or system variables and the default error setting. No entry in the table returns one.
struct TnConfig;
// The three database handles form a chain the entries walk both ways: a database adds views by
// name and a view adds variables by name. Going up, a variable gives its view, a view gives its
// database, and the database and the view each give their TnProgram. Each of the three carries one
// untyped data pointer, stored with its SetData entry and read back with its data entry.
struct TnDatabase;
// tnDatabase_SetPrimaryView takes one of these, and Clear, Commit and SetDirty act on a single
// view.
struct TnDatabaseView;
// Has a dirty flag of its own, set with tnDatabaseVariable_SetDirty, separate from the view's.
struct TnDatabaseVariable;

// A builtin body: program, parameters, result variable, address of the
// function's data slot. The returned int means nothing to callers.
using BuiltinBody = int (*)(TnProgram* program, TnVariableHash* parameters, TnVariable* result, void** data);

extern "C" {

// BuiltinParameter, BuiltinFunction and BuiltinFunctionTable hold only pointers and int32_t
// fields, so their field order and widths are what a separately built library and its loader must
// agree on. Reordering or widening a field breaks every library built against the earlier layout.
struct BuiltinParameter {
  const char* name;
  int32_t nameLength;    // the length loaders compare; may be shorter than the text
  int32_t byReference;   // 1: the argument is passed by reference
};

// The array ends with an all-zero row; loaders stop at the first null name.
struct BuiltinFunction {
  const char* name;
  int32_t nameLength;
  // How many BuiltinParameter rows parameters points at. A function of two parameters has 2 here
  // and a two-row array, and 0 goes with a null pointer.
  int32_t parameterCount;
  const BuiltinParameter* parameters;   // null when the count is 0
  BuiltinBody function;
};

// Returned by a library's FunctionTableExport: the version tag and the function rows.
struct BuiltinFunctionTable {
  int32_t version;   // always 1
  // Points at the first row of the terminated BuiltinFunction array. A library exporting three
  // functions supplies four rows, the fourth all zero.
  const BuiltinFunction* functions;
};

}  // extern "C"

// Called with (program, data) when a persistent record is replaced or the program ends.
using TnPersistentRelease = void (*)(TnProgram* program, void* data);

// Every host entry in binding order: X(result, name, (parameters), (arguments)).
#define TARN_HOST_ENTRIES(X) \
  X(TnVariable*, tnProgram_Lookup_Variable, (TnProgram* program, const char* name, int32_t length), (program, name, length)) \
  X(int32_t, tnProgram_Local_Variables, (TnProgram* program, TnVariableList* list), (program, list)) \
  X(int32_t, tnProgram_System_Variables, (TnProgram* program, TnVariableList* list), (program, list)) \
  X(int32_t, tnProgram_Global_Variables, (TnProgram* program, TnVariableList* list), (program, list)) \
  X(int32_t, tnProgram_Compare, (TnProgram* program, TnVariable* a, TnVariable* b), (program, a, b)) \
  X(int32_t, tnProgram_SetLanguage, (TnProgram* program, const char* language, int32_t length), (program, language, length)) \
  X(int32_t, tnProgram_SetDefaultLanguage, (TnProgram* program, const char* language, int32_t length), (program, language, length)) \
  X(int32_t, tnProgram_SetDefaultDatabase, (TnProgram* program, const char* database, int32_t length), (program, database, length)) \
  X(void*, tnProgram_Allocate, (TnProgram* program, int32_t size), (program, size)) \
  X(void, tnProgram_Free, (TnProgram* program, void* block), (program, block)) \
  X(int32_t, tnProgram_Output_Header, (TnProgram* program, char* name, int32_t nameLength, int32_t takeName, char* value, int32_t valueLength, int32_t takeValue), (program, name, nameLength, takeName, value, valueLength, takeValue)) \
  X(int32_t, tnProgram_Output, (TnProgram* program, const char* text, int32_t length), (program, text, length)) \
  X(int32_t, tnProgram_Output_Flush, (TnProgram* program), (program)) \
  X(char*, tnProgram_Attribute_Encode, (TnProgram* program, const char* text, int32_t length, int32_t* resultLength, int32_t* capacity), (program, text, length, resultLength, capacity)) \
  X(char*, tnProgram_Attribute_Decode, (TnProgram* program, const char* text, int32_t length, int32_t* resultLength, int32_t* capacity), (program, text, length, resultLength, capacity)) \
  X(char*, tnProgram_Entity_Encode, (TnProgram* program, const char* text, int32_t length, int32_t* resultLength, int32_t* capacity), (program, text, length, resultLength, capacity)) \
  X(char*, tnProgram_Entity_Decode, (TnProgram* program, const char* text, int32_t length, int32_t* resultLength, int32_t* capacity), (program, text, length, resultLength, capacity)) \
  X(void*, tnProgram_Lookup_Persistent, (TnProgram* program, const char* key, int32_t keyLength), (program, key, keyLength)) \
  X(int32_t, tnProgram_Register_Persistent, (TnProgram* program, const char* key, int32_t keyLength, void* data, TnPersistentRelease release), (program, key, keyLength, data, release)) \
  X(void*, tnProgram_SSL_Function, (TnProgram* program, const char* name), (program, name)) \
  X(TnSystemLibrary*, tnProgram_SystemLibrary, (TnProgram* program, const char* name), (program, name)) \
  X(char*, tnProgram_MakeSessionID, (TnProgram* program, int32_t* length), (program, length)) \
  X(int32_t, tnProgram_RunFunction, (TnProgram* program, const char* name, int32_t length, TnVariableList* arguments, TnVariable* result), (program, name, length, arguments, result)) \
  X(TnExpression*, tnProgram_Compile_Dynamic_Expression, (TnProgram* program, const char* text, int32_t length, char** errorText, int32_t* errorLength), (program, text, length, errorText, errorLength)) \
  X(int32_t, tnProgram_Execute_Dynamic_Expression, (TnProgram* program, TnExpression* expression, void* context, TnVariable* result), (program, expression, context, result)) \
  X(int32_t, tnProgram_Execute_Dynamic_Expression_Boolean, (TnProgram* program, TnExpression* expression, void* context, int32_t* answer), (program, expression, context, answer)) \
  X(TnVariableHash*, tnProgram_Global_VariableHash, (TnProgram* program), (program)) \
  X(TnVariableHash*, tnProgram_System_VariableHash, (TnProgram* program), (program)) \
  X(void, tnProgram_ResetGlobalTimeout, (TnProgram* program), (program)) \
  X(void, tnProgram_Sleep, (TnProgram* program, int32_t msecs), (program, msecs)) \
  X(void, tnProgram_FatalError, (TnProgram* program, const char* message, int32_t length), (program, message, length)) \
  X(void*, tnSystemLibrary_GetFunction, (TnSystemLibrary* library, const char* name), (library, name)) \
  X(const char*, tnSystemLibrary_Error, (TnSystemLibrary* library, int32_t* length), (library, length)) \
  X(TnVariable*, tnVariable_Allocate, (const char* name, int32_t nameLength, const char* text, int32_t textLength), (name, nameLength, text, textLength)) \
  X(TnVariable*, tnVariable_Allocate_Copy, (TnVariable* source), (source)) \
  X(TnVariable*, tnVariable_NextIdentity, (TnVariable* variable), (variable)) \
  X(TnVariable*, tnVariable_RealIdentity, (TnVariable* variable), (variable)) \
  X(int32_t, tnVariable_Make_Reference, (TnVariable* variable, TnVariable* target), (variable, target)) \
  X(const char*, tnVariable_Name, (TnVariable* variable, int32_t* length), (variable, length)) \
  X(int32_t, tnVariable_Value_Integer, (TnVariable* variable), (variable)) \
  X(double, tnVariable_Value_Double, (TnVariable* variable), (variable)) \
  X(const char*, tnVariable_Value, (TnVariable* variable, int32_t* length), (variable, length)) \
  X(char*, tnVariable_Value_NS, (TnVariable* variable, int32_t* length), (variable, length)) \
  X(int32_t, tnVariable_SetValue_Integer, (TnVariable* variable, int32_t value), (variable, value)) \
  X(int32_t, tnVariable_SetValue_Double, (TnVariable* variable, double value), (variable, value)) \
  X(int32_t, tnVariable_SetValue, (TnVariable* variable, const char* text, int32_t length), (variable, text, length)) \
  X(int32_t, tnVariable_SetValue_Variable, (TnVariable* variable, TnVariable* source), (variable, source)) \
  X(int32_t, tnVariable_SetValue_Nocopy, (TnVariable* variable, char* block, int32_t length, int32_t capacity), (variable, block, length, capacity)) \
  X(void, tnVariable_Free, (TnVariable* variable), (variable)) \
  X(int32_t, tnVariable_Aggregate_Type, (TnVariable* variable), (variable)) \
  X(int32_t, tnVariable_Aggregate_List, (TnVariable* variable, TnVariableList* list), (variable, list)) \
  X(int32_t, tnVariable_Set_Array_Element, (int32_t index, TnVariable* value, TnVariable* array), (index, value, array)) \
  X(int32_t, tnVariable_Insert_Array_Element, (int32_t position, TnVariable* value, TnVariable* array), (position, value, array)) \
  X(int32_t, tnVariable_Delete_Array_Elements, (int32_t first, int32_t count, int32_t renumber, TnVariable* array), (first, count, renumber, array)) \
  X(int32_t, tnVariable_Array_Merge, (TnVariable* source, int32_t first, int32_t count, TnVariable* target, int32_t position, int32_t copy), (source, first, count, target, position, copy)) \
  X(int32_t, tnVariable_Array_Copy, (TnVariable* source, int32_t first, int32_t count, TnVariable* target, int32_t position, int32_t copy), (source, first, count, target, position, copy)) \
  X(int32_t, tnVariable_Set_Struct_Member, (const char* name, int32_t length, TnVariable* value, TnVariable* structure), (name, length, value, structure)) \
  X(int32_t, tnVariable_Delete_Struct_Member, (const char* name, int32_t length, TnVariable* structure), (name, length, structure)) \
  X(TnVariable*, tnVariable_Array_Element, (int32_t index, TnVariable* array, int32_t create), (index, array, create)) \
  X(TnVariable*, tnVariable_Struct_Member, (const char* name, int32_t length, TnVariable* structure, int32_t create), (name, length, structure, create)) \
  X(int32_t, tnVariable_Array_Max, (TnVariable* array), (array)) \
  X(int32_t, tnVariable_Array_Min, (TnVariable* array), (array)) \
  X(int32_t, tnVariable_Array_Next, (TnVariable* array, int32_t index), (array, index)) \
  X(int32_t, tnVariable_Array_Previous, (TnVariable* array, int32_t index), (array, index)) \
  X(int32_t, tnVariable_ElementsUsed, (TnVariable* array), (array)) \
  X(TnVariableList*, tnVariableList_Allocate, (), ()) \
  X(TnVariable*, tnVariableList_First, (TnVariableList* list), (list)) \
  X(TnVariable*, tnVariableList_Current, (TnVariableList* list), (list)) \
  X(TnVariable*, tnVariableList_Next, (TnVariableList* list), (list)) \
  X(int32_t, tnVariableList_Entries, (TnVariableList* list), (list)) \
  X(TnVariable*, tnVariableList_Find, (TnVariableList* list, const char* name, int32_t length), (list, name, length)) \
  X(void, tnVariableList_Dump, (TnVariableList* list), (list)) \
  X(int32_t, tnVariableList_SetVariable, (TnVariableList* list, TnVariable* variable), (list, variable)) \
  X(int32_t, tnVariableList_Insert, (TnVariableList* list, TnVariable* variable), (list, variable)) \
  X(void, tnVariableList_Free, (TnVariableList* list), (list)) \
  X(TnVariableHash*, tnVariableHash_Allocate, (), ()) \
  X(TnVariable*, tnVariableHash_Index, (TnVariableHash* table, int32_t position), (table, position)) \
  X(TnVariable*, tnVariableHash_Find, (TnVariableHash* table, const char* name, int32_t length), (table, name, length)) \
  X(int32_t, tnVariableHash_Insert, (TnVariableHash* table, TnVariable* variable), (table, variable)) \
  X(void, tnVariableHash_Dump, (TnVariableHash* table), (table)) \
  X(int32_t, tnVariableHash_SetVariable, (TnVariableHash* table, const char* name, int32_t length, TnVariable* variable), (table, name, length, variable)) \
  X(int32_t, tnVariableHash_ReplaceVariable, (TnVariableHash* table, int32_t position, TnVariable* variable), (table, position, variable)) \
  X(void, tnVariableHash_Free, (TnVariableHash* table), (table)) \
  X(int32_t, tnNetwork_Is_IP_Address, (const char* text, int32_t length), (text, length)) \
  X(int32_t, tnNetwork_Get_Host_Address, (TnProgram* program, const char* host, int32_t length, char* address, int32_t size), (program, host, length, address, size)) \
  X(TnNetworkConnection*, tnNetwork_Connect, (TnProgram* program, const char* host, int32_t port), (program, host, port)) \
  X(TnNetworkConnection*, tnNetwork_Connect_SSL, (TnProgram* program, const char* host, int32_t port), (program, host, port)) \
  X(TnNetworkConnection*, tnNetwork_Open_URL, (TnProgram* program, const char* url, int32_t length), (program, url, length)) \
  X(int32_t, tnNetwork_Read, (TnNetworkConnection* connection, char* buffer, int32_t count), (connection, buffer, count)) \
  X(int32_t, tnNetwork_Read_Line, (TnNetworkConnection* connection, char* buffer, int32_t size), (connection, buffer, size)) \
  X(int32_t, tnNetwork_Write, (TnNetworkConnection* connection, const char* data, int32_t count), (connection, data, count)) \
  X(void, tnNetwork_Close, (TnNetworkConnection* connection), (connection)) \
  X(const char*, tnNetwork_Error, (TnNetworkConnection* connection, int32_t* length), (connection, length)) \
  X(TnHTTPResponse*, tnNetwork_HTTP_Request, (TnProgram* program, const char* method, const char* url, double version, const char* headers, const char* body, int32_t bodyLength), (program, method, url, version, headers, body, bodyLength)) \
  X(int32_t, tnHTTPResponse_Status_Code, (TnHTTPResponse* response), (response)) \
  X(int32_t, tnHTTPResponse_Content_Length, (TnHTTPResponse* response), (response)) \
  X(int32_t, tnHTTPResponse_Read, (TnHTTPResponse* response, char* buffer, int32_t count), (response, buffer, count)) \
  X(void, tnHTTPResponse_Close, (TnHTTPResponse* response), (response)) \
  X(const char*, tnHTTPResponse_Error, (TnHTTPResponse* response, int32_t* length), (response, length)) \
  X(char*, tnFile_Resolve, (TnProgram* program, int32_t location, const char* path, int32_t length, int32_t* resultLength), (program, location, path, length, resultLength)) \
  X(TnFile*, tnFile_Open, (TnProgram* program, int32_t location, const char* path, int32_t length, int32_t flags), (program, location, path, length, flags)) \
  X(int32_t, tnFile_Delete, (TnProgram* program, int32_t location, const char* path, int32_t length), (program, location, path, length)) \
  X(int32_t, tnFile_Rename, (TnProgram* program, int32_t sourceLocation, const char* source, int32_t sourceLength, int32_t targetLocation, const char* target, int32_t targetLength), (program, sourceLocation, source, sourceLength, targetLocation, target, targetLength)) \
  X(int32_t, tnFile_Exists, (TnProgram* program, int32_t location, const char* path, int32_t length), (program, location, path, length)) \
  X(int32_t, tnFile_Size, (TnProgram* program, int32_t location, const char* path, int32_t length), (program, location, path, length)) \
  X(int32_t, tnFile_Time, (TnProgram* program, int32_t location, const char* path, int32_t length), (program, location, path, length)) \
  X(int32_t, tnFile_IsDirectory, (TnProgram* program, int32_t location, const char* path, int32_t length), (program, location, path, length)) \
  X(int32_t, tnFile_MakeDirectory, (TnProgram* program, int32_t location, const char* path, int32_t length), (program, location, path, length)) \
  X(int32_t, tnFile_RemoveDirectory, (TnProgram* program, int32_t location, const char* path, int32_t length), (program, location, path, length)) \
  X(int32_t, tnFile_Mode, (TnProgram* program, int32_t location, const char* path, int32_t length), (program, location, path, length)) \
  X(int32_t, tnFile_Change_Mode, (TnProgram* program, int32_t location, const char* path, int32_t length, int32_t mode), (program, location, path, length, mode)) \
  X(char, tnFile_Path_Separator, (TnProgram* program), (program)) \
  X(int32_t, tnFile_Copy, (TnProgram* program, int32_t sourceLocation, const char* source, int32_t sourceLength, int32_t targetLocation, const char* target, int32_t targetLength), (program, sourceLocation, source, sourceLength, targetLocation, target, targetLength)) \
  X(int32_t, tnFile_MakeSymbolicLink, (TnProgram* program, int32_t sourceLocation, const char* source, int32_t sourceLength, int32_t linkLocation, const char* link, int32_t linkLength), (program, sourceLocation, source, sourceLength, linkLocation, link, linkLength)) \
  X(int32_t, tnFile_OwnerID, (TnFile* file), (file)) \
  X(int32_t, tnFile_GroupID, (TnFile* file), (file)) \
  X(int32_t, tnFile_Read, (TnFile* file, void* buffer, int32_t count), (file, buffer, count)) \
  X(int32_t, tnFile_Write, (TnFile* file, const void* data, int32_t count), (file, data, count)) \
  X(int32_t, tnFile_Seek, (TnFile* file, int32_t position), (file, position)) \
  X(int32_t, tnFile_Tell, (TnFile* file), (file)) \
  X(int32_t, tnFile_Length, (TnFile* file), (file)) \
  X(int32_t, tnFile_Lock, (TnFile* file, int32_t mode, int32_t offset, int32_t length), (file, mode, offset, length)) \
  X(int32_t, tnFile_Release, (TnFile* file, int32_t offset, int32_t length), (file, offset, length)) \
  X(void, tnFile_Close, (TnFile* file), (file)) \
  X(int32_t, tnFile_LockFile, (TnProgram* program, int32_t location, const char* path, int32_t length), (program, location, path, length)) \
  X(TnFile*, tnFile_MakeTemporary, (TnProgram* program, int32_t location, const char* prefix, int32_t length, int32_t flags, char** name, int32_t* nameLength), (program, location, prefix, length, flags, name, nameLength)) \
  X(int32_t, tnDirectory_Listing, (TnProgram* program, int32_t location, const char* path, int32_t length, TnVariableList* list), (program, location, path, length, list)) \
  X(const char*, tnFile_Error, (TnProgram* program, TnFile* file, int32_t* length), (program, file, length)) \
  X(int32_t, tnConfig_SetValue, (TnConfig* config, int32_t setting, const char* value, int32_t length), (config, setting, value, length)) \
  X(int32_t, tnConfig_SetValue_Integer, (TnConfig* config, int32_t setting, int32_t value), (config, setting, value)) \
  X(int32_t, tnConfig_Register_Library_Commerce, (TnConfig* config, const char* name, int32_t nameLength, const char* path, int32_t pathLength), (config, name, nameLength, path, pathLength)) \
  X(int32_t, tnConfig_Register_Library_Database, (TnConfig* config, const char* name, int32_t nameLength, const char* path, int32_t pathLength), (config, name, nameLength, path, pathLength)) \
  X(int32_t, tnConfig_Register_Library_Builtin, (TnConfig* config, const char* name, int32_t nameLength, const char* path, int32_t pathLength), (config, name, nameLength, path, pathLength)) \
  X(int32_t, tnConfig_Register_Library_System, (TnConfig* config, const char* name, int32_t nameLength, const char* path, int32_t pathLength), (config, name, nameLength, path, pathLength)) \
  X(int32_t, tnConfig_SetVariable_Global, (TnConfig* config, const char* name, int32_t nameLength, const char* value, int32_t valueLength), (config, name, nameLength, value, valueLength)) \
  X(int32_t, tnConfig_SetVariable_System, (TnConfig* config, const char* name, int32_t nameLength, const char* value, int32_t valueLength), (config, name, nameLength, value, valueLength)) \
  X(int32_t, tnConfig_Set_DefaultErrorSetting, (TnConfig* config, int32_t setting), (config, setting)) \
  X(void, tnDatabase_SetData, (TnDatabase* database, void* data), (database, data)) \
  X(void*, tnDatabase_data, (TnDatabase* database), (database)) \
  X(TnDatabaseView*, tnDatabase_AddView, (TnDatabase* database, const char* name, int32_t length), (database, name, length)) \
  X(int32_t, tnDatabase_SetPrimaryView, (TnDatabase* database, TnDatabaseView* view), (database, view)) \
  X(TnProgram*, tnDatabase_Program, (TnDatabase* database), (database)) \
  X(TnDatabase*, tnDatabaseView_Database, (TnDatabaseView* view), (view)) \
  X(void, tnDatabaseView_SetData, (TnDatabaseView* view, void* data), (view, data)) \
  X(void*, tnDatabaseView_data, (TnDatabaseView* view), (view)) \
  X(void, tnDatabaseView_Clear, (TnDatabaseView* view), (view)) \
  X(TnDatabaseVariable*, tnDatabaseView_AddVariable, (TnDatabaseView* view, const char* name, int32_t length), (view, name, length)) \
  X(int32_t, tnDatabaseView_Commit, (TnDatabaseView* view), (view)) \
  X(void, tnDatabaseView_SetDirty, (TnDatabaseView* view, int32_t dirty), (view, dirty)) \
  X(TnProgram*, tnDatabaseView_Program, (TnDatabaseView* view), (view)) \
  X(TnDatabaseView*, tnDatabaseVariable_DatabaseView, (TnDatabaseVariable* variable), (variable)) \
  X(void, tnDatabaseVariable_SetData, (TnDatabaseVariable* variable, void* data), (variable, data)) \
  X(void*, tnDatabaseVariable_data, (TnDatabaseVariable* variable), (variable)) \
  X(void, tnDatabaseVariable_SetDirty, (TnDatabaseVariable* variable, int32_t dirty), (variable, dirty)) \
  X(const BuiltinFunction*, tnProgram_Lookup_ExternalFunction, (TnProgram* program, const char* name, int32_t length), (program, name, length))

// Library code calls the host through these: one forwarder per entry, hidden in
// each library, passing its call on to the address bound at registration.
#define TARN_HOST_DECLARE(result, name, parameters, arguments) result name parameters;
extern "C" {
// Expands to one C-linkage declaration per entry; the first becomes TnVariable*
// tnProgram_Lookup_Variable(TnProgram* program, const char* name, int32_t length);. C linkage
// keeps each symbol's plain name, the same text host_entry_names holds for it, since both come
// from the same token.
TARN_HOST_ENTRIES(TARN_HOST_DECLARE)
}
#undef TARN_HOST_DECLARE

// Positions in binding order.
enum class HostEntry : int32_t {
// Each entry becomes an enumerator spelled like its function, numbered in list order from 0:
// HostEntry::tnProgram_Lookup_Variable is 0, HostEntry::tnProgram_Local_Variables is 1, and the
// last, HostEntry::tnProgram_Lookup_ExternalFunction, is 154. This enum, host_entry_names and the
// width of HostApiTable all come from the one list, so a position indexes the matching name and
// slot in each. Add, remove or move an entry only in TARN_HOST_ENTRIES; any move renumbers every
// later position.
#define TARN_HOST_POSITION(result, name, parameters, arguments) name,
  TARN_HOST_ENTRIES(TARN_HOST_POSITION)
#undef TARN_HOST_POSITION
};

// Stringizes each function name, so host_entry_names[0] is "tnProgram_Lookup_Variable"; these are
// the names registration looks for when binding. Being inline constexpr, the array can be included
// in every file without duplicate-definition errors at link time.
#define TARN_HOST_NAME(result, name, parameters, arguments) #name,
inline constexpr const char* host_entry_names[] = {TARN_HOST_ENTRIES(TARN_HOST_NAME)};
#undef TARN_HOST_NAME
// The element count of host_entry_names, which equals the number of HostEntry enumerators: 155
// here.
inline constexpr int32_t host_entry_count = sizeof(host_entry_names) / sizeof(host_entry_names[0]);
// Pins the count, so adding or removing an entry fails the build here until the number is updated.
// HostApiTable changes size along with it: 155 pointers take 1240 bytes with 8-byte function
// pointers. Hosts and libraries built with different counts then disagree on every table.
static_assert(host_entry_count == 155);

// A bound host entry; null until registration finds the name.
using HostEntryAddress = void (*)();

// Holds one address per HostEntry position and no names, so a slot is reached only by position,
// for example entries[int32_t(HostEntry::tnProgram_Output)]. Every slot has the one untyped type
// HostEntryAddress, so the caller converts it back to the entry's own signature from
// TARN_HOST_ENTRIES before calling. The standard defines a call only when it is made through the
// function's real type.
struct HostApiTable {
  HostEntryAddress entries[host_entry_count];
};

// The two exports a loader looks up by name in every library.
using FunctionTableExport = const BuiltinFunctionTable* (*)();
using RegisterLibraryExport = void* (*)(void* module);

// Declared only by name so this header keeps no dependency on the application classes;
// engine_application can return the pointer without knowing the class's layout.
class TarnApplication;

// The engine's program record begins with its application object, which the
// template dump reaches through the program handle to write into the page.
struct EngineProgram {
  // EngineProgram mirrors only the head of the program record, and engine_application reads this
  // one field through the handle, so it must stay the first member. The nullptr default matters
  // only for an EngineProgram created directly, not for one reached through a handle.
  TarnApplication* applicationObject = nullptr;
};

// Reinterprets the opaque handle as the record's head and reads its first field with no check.
// program must therefore be non-null and point at an engine program record. The result is whatever
// application object that record holds, which may be null.
inline TarnApplication* engine_application(TnProgram* program) {
  return reinterpret_cast<EngineProgram*>(program)->applicationObject;
}
