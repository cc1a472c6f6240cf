/*
 * Opens the driver manager with dlopen, checks that all the names in RequiredEntries are there,
 * and keeps typed pointers to the few the log calls. The wrappers below forward through those
 * pointers and do not test them, so Load must have succeeded before any of them is called. Unload
 * empties the object before it closes the library, and the destructor goes through Unload too.
 */
#include "platform/Odbc.h"

#include <dlfcn.h>
#include <sql.h>
#include <sqlext.h>

#include <array>
#include <type_traits>

namespace plat {

// A caller's OdbcLen* is handed to the manager as an SQLLEN*, so the two must be one type and not
// merely equal in size.
static_assert(std::is_same_v<SQLLEN, OdbcLen>);
// BindParameter passes the struct as a bare void pointer, so no cast checks it. Both sides come to
// six 2-byte fields and one 4-byte field, 16 bytes.
static_assert(sizeof(SQL_TIMESTAMP_STRUCT) == sizeof(OdbcTimestamp));
static_assert(SQL_NTS == OdbcNts && SQL_TYPE_TIMESTAMP == OdbcTypeTimestamp &&
              SQL_C_TYPE_TIMESTAMP == OdbcTypeTimestamp);

// The entry points the log calls; the others are only checked to be there.
struct OdbcLibrary::Entries {
    // decltype takes the signature from the ODBC headers without using the function, so the
    // program gets no link-time dependency on the manager.
    decltype(&::SQLAllocHandle) AllocHandle = nullptr;
    decltype(&::SQLSetEnvAttr) SetEnvAttr = nullptr;
    decltype(&::SQLConnect) Connect = nullptr;
    decltype(&::SQLPrepare) Prepare = nullptr;
    decltype(&::SQLBindParameter) BindParameter = nullptr;
    decltype(&::SQLExecute) Execute = nullptr;
    decltype(&::SQLGetDiagRec) GetDiagRec = nullptr;
    decltype(&::SQLDisconnect) Disconnect = nullptr;
    decltype(&::SQLFreeHandle) FreeHandle = nullptr;
};

namespace {

// The manager's interface as the program knows it: a library that lacks one of them is not one
// the program can use.
constexpr std::array<const char*, 39> RequiredEntries{
    "SQLAllocHandle",   "SQLSetEnvAttr",     "SQLFreeHandle",  "SQLGetInfo",        "SQLProcedures",
    "SQLColumns",       "SQLSpecialColumns", "SQLGetDiagRec",  "SQLConnect",        "SQLDisconnect",
    "SQLDriverConnect", "SQLExecDirect",     "SQLPrepare",     "SQLCloseCursor",    "SQLExecute",
    "SQLFetch",         "SQLNumResultCols",  "SQLDescribeCol", "SQLFetchScroll",    "SQLExtendedFetch",
    "SQLGetData",       "SQLSetStmtAttr",    "SQLGetStmtAttr", "SQLBulkOperations", "SQLPutData",
    "SQLBindCol",       "SQLSetPos",         "SQLDataSources", "SQLDrivers",        "SQLSetConnectAttr",
    "SQLGetCursorName", "SQLSetCursorName",  "SQLRowCount",    "SQLBindParameter",  "SQLFreeStmt",
    "SQLColAttribute",  "SQLEndTran",        "SQLTables",      "SQLPrimaryKeys"};

// F is deduced from the member passed in. The compiler cannot tell whether name belongs to that
// member, so the two must be kept in step by hand.
template <typename F> void Resolve(void* library, const char* name, F& entry) {
    entry = reinterpret_cast<F>(::dlsym(library, name));
}

// dlerror clears its text when read, so this is called once, straight after the call that failed.
std::string LoaderError() {
    const char* text = ::dlerror();
    return text ? text : "unknown error";
}

// ODBC declares its input text as non-const SQLCHAR*. The pointer is valid only while s lives
// unchanged, and the text ends at its first zero byte.
SQLCHAR* Text(const std::string& s) {
    return reinterpret_cast<SQLCHAR*>(const_cast<char*>(s.c_str()));
}

} // namespace

// Defined here because unique_ptr needs Entries complete, which it is only in this file.
OdbcLibrary::OdbcLibrary() = default;

OdbcLibrary::~OdbcLibrary() {
    // A destructor has nobody to report to, so the loader's reason is dropped.
    std::string ignored;
    (void)Unload(ignored);
}

// While a library is loaded, a further call succeeds without looking at the name; another library
// needs Unload first. The members are set only at the end, so a failure leaves the object
// unloaded.
bool OdbcLibrary::Load(const std::string& library, std::string& error) {
    if (handle_) return true;
    // RTLD_NOW makes unresolved symbols fail here rather than in the middle of a later call;
    // RTLD_LOCAL keeps the library's symbols from serving libraries loaded afterwards.
    void* handle = ::dlopen(library.c_str(), RTLD_NOW | RTLD_LOCAL);
    if (!handle) {
        error = "ODBC not available: " + LoaderError();
        return false;
    }
    // The first missing name ends the load. The handle is not yet in handle_, so it has to be
    // closed here.
    for (const char* name : RequiredEntries) {
        if (::dlsym(handle, name)) continue;
        error = std::string("ODBC not available: ") + library + " lacks " + name;
        ::dlclose(handle);
        return false;
    }
    // Each name resolved below is also in RequiredEntries, so none of these pointers ends up null.
    auto entries = std::make_unique<Entries>();
    Resolve(handle, "SQLAllocHandle", entries->AllocHandle);
    Resolve(handle, "SQLSetEnvAttr", entries->SetEnvAttr);
    Resolve(handle, "SQLConnect", entries->Connect);
    Resolve(handle, "SQLPrepare", entries->Prepare);
    Resolve(handle, "SQLBindParameter", entries->BindParameter);
    Resolve(handle, "SQLExecute", entries->Execute);
    Resolve(handle, "SQLGetDiagRec", entries->GetDiagRec);
    Resolve(handle, "SQLDisconnect", entries->Disconnect);
    Resolve(handle, "SQLFreeHandle", entries->FreeHandle);
    handle_ = handle;
    entries_ = std::move(entries);
    return true;
}

// Nothing loaded counts as success. The members are cleared before dlclose, so even after a false
// return Loaded() is false and Load starts afresh.
bool OdbcLibrary::Unload(std::string& error) {
    if (!handle_) return true;
    void* handle = handle_;
    handle_ = nullptr;
    entries_.reset();
    if (::dlclose(handle) == 0) return true;
    error = LoaderError();
    return false;
}

OdbcReturn OdbcLibrary::AllocHandle(int16_t type, OdbcHandle input, OdbcHandle& output) const {
    return entries_->AllocHandle(type, input, &output);
}

OdbcReturn OdbcLibrary::SetEnvAttr(OdbcHandle env, int32_t attribute, intptr_t value) const {
    // ODBC carries integer attributes in the pointer argument itself: OdbcVersion3 travels as the
    // pointer value 3, with no memory behind it.
    return entries_->SetEnvAttr(env, attribute, reinterpret_cast<SQLPOINTER>(value), 0);
}

OdbcReturn OdbcLibrary::Connect(OdbcHandle dbc, const std::string& dataSource) const {
    return entries_->Connect(dbc, Text(dataSource), SQL_NTS, nullptr, SQL_NTS, nullptr, SQL_NTS);
}

OdbcReturn OdbcLibrary::Prepare(OdbcHandle stmt, const std::string& sql) const {
    return entries_->Prepare(stmt, Text(sql), SQL_NTS);
}

// Binding stores the addresses, not the values: the driver reads value and indicator during
// Execute, so both must stay alive and in place until then.
OdbcReturn OdbcLibrary::BindParameter(OdbcHandle stmt, uint16_t number, int16_t cType, int16_t sqlType,
                                      uint64_t columnSize, int16_t digits, void* value, OdbcLen bufferLength,
                                      OdbcLen* indicator) const {
    return entries_->BindParameter(stmt, number, SQL_PARAM_INPUT, cType, sqlType, columnSize, digits, value,
                                   bufferLength, indicator);
}

OdbcReturn OdbcLibrary::Execute(OdbcHandle stmt) const {
    return entries_->Execute(stmt);
}

OdbcReturn OdbcLibrary::GetDiagRec(int16_t type, OdbcHandle handle, OdbcDiag& diag) const {
    // An SQLSTATE is five characters plus the terminating zero.
    SQLCHAR state[6] = {};
    SQLINTEGER native = 0;
    std::array<SQLCHAR, 500> message{};
    SQLSMALLINT length = 0;
    SQLRETURN r = entries_->GetDiagRec(type, handle, 1, state, &native, message.data(),
                                       static_cast<SQLSMALLINT>(message.size()), &length);
    // A message too long for the buffer comes back cut with SQL_SUCCESS_WITH_INFO and is still
    // taken. With any other code, such as no record present, diag keeps what it held.
    if (r == SQL_SUCCESS || r == SQL_SUCCESS_WITH_INFO) {
        diag.State = reinterpret_cast<const char*>(state);
        diag.NativeError = native;
        diag.Message = reinterpret_cast<const char*>(message.data());
    }
    return r;
}

OdbcReturn OdbcLibrary::Disconnect(OdbcHandle dbc) const {
    return entries_->Disconnect(dbc);
}

// ODBC wants handles released from the inside out: statements, then the connection after
// Disconnect, then the environment.
OdbcReturn OdbcLibrary::FreeHandle(int16_t type, OdbcHandle handle) const {
    return entries_->FreeHandle(type, handle);
}

} // namespace plat
