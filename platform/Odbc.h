#pragma once
// The ODBC driver manager (unixODBC's libodbc.so.2), loaded at run time: the program runs
// without it, and its absence is an ordinary error. Only the calls of the ODBC log are offered,
// with the manager's codes passed through unchanged.

#include <cstdint>
#include <memory>
#include <string>

namespace plat {

using OdbcHandle = void*;
using OdbcReturn = int16_t;
// The manager's length type (SQLLEN).
using OdbcLen = long;

constexpr OdbcReturn OdbcSuccess = 0;
constexpr OdbcReturn OdbcSuccessWithInfo = 1;
constexpr int16_t OdbcHandleEnv = 1;
constexpr int16_t OdbcHandleDbc = 2;
constexpr int16_t OdbcHandleStmt = 3;
constexpr int32_t OdbcAttrOdbcVersion = 200;
constexpr intptr_t OdbcVersion3 = 3;
constexpr OdbcLen OdbcNts = -3;
constexpr int16_t OdbcParamInput = 1;
constexpr int16_t OdbcCChar = 1;
constexpr int16_t OdbcSqlChar = 1;
constexpr int16_t OdbcTypeTimestamp = 93;

// The layout of the manager's timestamp parameter (SQL_TIMESTAMP_STRUCT).
struct OdbcTimestamp {
    int16_t Year = 0;
    uint16_t Month = 0;
    uint16_t Day = 0;
    uint16_t Hour = 0;
    uint16_t Minute = 0;
    uint16_t Second = 0;
    uint32_t Fraction = 0;
};

struct OdbcDiag {
    std::string State;
    int32_t NativeError = 0;
    std::string Message;
};

class OdbcLibrary {
public:
    OdbcLibrary();
    ~OdbcLibrary();
    OdbcLibrary(const OdbcLibrary&) = delete;
    OdbcLibrary& operator=(const OdbcLibrary&) = delete;

    // Loads the library once and resolves every entry point of the manager's interface; a
    // missing library or entry point fails with its reason in error.
    bool Load(const std::string& library, std::string& error);
    // False with the loader's reason when the library cannot be released.
    bool Unload(std::string& error);
    [[nodiscard]] bool Loaded() const { return handle_ != nullptr; }

    OdbcReturn AllocHandle(int16_t type, OdbcHandle input, OdbcHandle& output) const;
    OdbcReturn SetEnvAttr(OdbcHandle env, int32_t attribute, intptr_t value) const;
    // With an empty user name and password.
    OdbcReturn Connect(OdbcHandle dbc, const std::string& dataSource) const;
    OdbcReturn Prepare(OdbcHandle stmt, const std::string& sql) const;
    OdbcReturn BindParameter(OdbcHandle stmt, uint16_t number, int16_t cType, int16_t sqlType,
                             uint64_t columnSize, int16_t digits, void* value, OdbcLen bufferLength,
                             OdbcLen* indicator) const;
    OdbcReturn Execute(OdbcHandle stmt) const;
    // Record 1 of the handle's diagnostics.
    OdbcReturn GetDiagRec(int16_t type, OdbcHandle handle, OdbcDiag& diag) const;
    OdbcReturn Disconnect(OdbcHandle dbc) const;
    OdbcReturn FreeHandle(int16_t type, OdbcHandle handle) const;

    struct Entries;

private:
    void* handle_ = nullptr;
    std::unique_ptr<Entries> entries_;
};

} // namespace plat
