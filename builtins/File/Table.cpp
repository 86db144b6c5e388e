// TNBFile's function table: 32 functions in the order loaders have always seen them.
#include "builtins/File/FileLibrary.h"

using binding::row;

namespace {

// Each row gives the name scripts call, the parameter names in order, and the body. The 26 path
// rows follow FILE_PATH_FUNCTIONS in the same order. The six content rows come next, each with
// "location" as its second parameter; five of them end with an '&' parameter, which is passed by
// reference. binding::end_of_table closes the array.
constexpr BuiltinFunction functions[] = {
    row<"fexists", "path">(bi_fexists),
    row<"fmkdir", "path">(bi_fmkdir),
    row<"fdelete", "path">(bi_fdelete),
    row<"fcopy", "source", "destination">(bi_fcopy),
    row<"frename", "source", "destination">(bi_frename),
    row<"fchmod", "path", "mode">(bi_fchmod),
    row<"fsize", "path">(bi_fsize),
    row<"fmode", "path">(bi_fmode),
    row<"fsymlink", "source", "destination">(bi_fsymlink),
    row<"ftime", "path">(bi_ftime),
    row<"fisdir", "path">(bi_fisdir),
    row<"sexists", "path">(bi_sexists),
    row<"smkdir", "path">(bi_smkdir),
    row<"sdelete", "path">(bi_sdelete),
    row<"scopy", "source", "destination">(bi_scopy),
    row<"srename", "source", "destination">(bi_srename),
    row<"schmod", "path", "mode">(bi_schmod),
    row<"ssize", "path">(bi_ssize),
    row<"smode", "path">(bi_smode),
    row<"ssymlink", "source", "destination">(bi_ssymlink),
    row<"stime", "path">(bi_stime),
    row<"sisdir", "path">(bi_sisdir),
    row<"sfcopy", "source", "destination">(bi_sfcopy),
    row<"fscopy", "source", "destination">(bi_fscopy),
    row<"sfrename", "source", "destination">(bi_sfrename),
    row<"fsrename", "source", "destination">(bi_fsrename),
    row<"dir", "path", "location", "&entries">(bi_dir),
    row<"file_read", "path", "location", "&data">(bi_file_read),
    row<"file_read_bytes", "path", "location", "offset", "length", "&data">(bi_file_read_bytes),
    row<"file_create", "path", "location", "&data">(bi_file_create),
    row<"file_append", "path", "location", "&data">(bi_file_append),
    row<"tarn_lockfile", "path", "location">(bi_tarn_lockfile),
    binding::end_of_table,
};

// The 32 rows plus the terminator make 33, so adding or dropping a row without changing this count
// stops the build.
static_assert(sizeof functions / sizeof functions[0] == 33);

// Binds the rows into the table handed out below. It lives in an anonymous namespace with static
// storage, so its address stays valid as long as the library is loaded.
const BuiltinFunctionTable table = {1, functions};

}  // namespace

// Returns the same address on every call. The table is constant, so callers share it and nothing
// they do through this pointer can change it.
TARN_EXPORT const BuiltinFunctionTable* tarn_function_table() { return &table; }
