// A stand-in ODBC driver manager for the ODBC log's tests of failures that the real one and its
// SQLite driver never produce: it connects and inserts, counts the inserts, and refuses the
// disconnect. Every other entry point of the manager's interface exists and fails.

#include <atomic>
#include <cstdint>
#include <cstring>

// The manager's types, written here: its header declares the unused entry points with
// parameters, which these stubs do not take.
using SQLRETURN = short;
using SQLSMALLINT = short;
using SQLUSMALLINT = unsigned short;
using SQLINTEGER = int;
using SQLLEN = long;
using SQLULEN = unsigned long;
using SQLCHAR = unsigned char;
using SQLPOINTER = void*;
using SQLHANDLE = void*;
using SQLHENV = void*;
using SQLHDBC = void*;
using SQLHSTMT = void*;
constexpr SQLRETURN SQL_SUCCESS = 0;
constexpr SQLRETURN SQL_ERROR = -1;

namespace {

int handles[3];
std::atomic<int> executed{0};

} // namespace

extern "C" {

SQLRETURN SQLAllocHandle(SQLSMALLINT type, SQLHANDLE, SQLHANDLE* output) {
    if (type < 1 || type > 3) return SQL_ERROR;
    *output = &handles[type - 1];
    return SQL_SUCCESS;
}
SQLRETURN SQLSetEnvAttr(SQLHENV, SQLINTEGER, SQLPOINTER, SQLINTEGER) {
    return SQL_SUCCESS;
}
SQLRETURN SQLConnect(SQLHDBC, SQLCHAR*, SQLSMALLINT, SQLCHAR*, SQLSMALLINT, SQLCHAR*, SQLSMALLINT) {
    return SQL_SUCCESS;
}
SQLRETURN SQLPrepare(SQLHSTMT, SQLCHAR*, SQLINTEGER) {
    return SQL_SUCCESS;
}
SQLRETURN SQLBindParameter(SQLHSTMT, SQLUSMALLINT, SQLSMALLINT, SQLSMALLINT, SQLSMALLINT, SQLULEN,
                           SQLSMALLINT, SQLPOINTER, SQLLEN, SQLLEN*) {
    return SQL_SUCCESS;
}
SQLRETURN SQLExecute(SQLHSTMT) {
    ++executed;
    return SQL_SUCCESS;
}
SQLRETURN SQLDisconnect(SQLHDBC) {
    return SQL_ERROR;
}
SQLRETURN SQLFreeHandle(SQLSMALLINT, SQLHANDLE) {
    return SQL_SUCCESS;
}
SQLRETURN SQLGetDiagRec(SQLSMALLINT, SQLHANDLE, SQLSMALLINT, SQLCHAR* state, SQLINTEGER* native,
                        SQLCHAR* message, SQLSMALLINT length, SQLSMALLINT* textLength) {
    std::memcpy(state, "HY000", 6);
    *native = 7;
    const char* text = "the fake manager refuses to disconnect";
    std::strncpy(reinterpret_cast<char*>(message), text, static_cast<size_t>(length));
    *textLength = static_cast<SQLSMALLINT>(std::strlen(text));
    return SQL_SUCCESS;
}

// The rest of the interface: present, never called by the log.
#define KELVO_FAKE_ODBC_ENTRY(name)                                                                          \
    SQLRETURN name() {                                                                                       \
        return SQL_ERROR;                                                                                    \
    }
KELVO_FAKE_ODBC_ENTRY(SQLGetInfo)
KELVO_FAKE_ODBC_ENTRY(SQLProcedures)
KELVO_FAKE_ODBC_ENTRY(SQLColumns)
KELVO_FAKE_ODBC_ENTRY(SQLSpecialColumns)
KELVO_FAKE_ODBC_ENTRY(SQLDriverConnect)
KELVO_FAKE_ODBC_ENTRY(SQLExecDirect)
KELVO_FAKE_ODBC_ENTRY(SQLCloseCursor)
KELVO_FAKE_ODBC_ENTRY(SQLFetch)
KELVO_FAKE_ODBC_ENTRY(SQLNumResultCols)
KELVO_FAKE_ODBC_ENTRY(SQLDescribeCol)
KELVO_FAKE_ODBC_ENTRY(SQLFetchScroll)
KELVO_FAKE_ODBC_ENTRY(SQLExtendedFetch)
KELVO_FAKE_ODBC_ENTRY(SQLGetData)
KELVO_FAKE_ODBC_ENTRY(SQLSetStmtAttr)
KELVO_FAKE_ODBC_ENTRY(SQLGetStmtAttr)
KELVO_FAKE_ODBC_ENTRY(SQLBulkOperations)
KELVO_FAKE_ODBC_ENTRY(SQLPutData)
KELVO_FAKE_ODBC_ENTRY(SQLBindCol)
KELVO_FAKE_ODBC_ENTRY(SQLSetPos)
KELVO_FAKE_ODBC_ENTRY(SQLDataSources)
KELVO_FAKE_ODBC_ENTRY(SQLDrivers)
KELVO_FAKE_ODBC_ENTRY(SQLSetConnectAttr)
KELVO_FAKE_ODBC_ENTRY(SQLGetCursorName)
KELVO_FAKE_ODBC_ENTRY(SQLSetCursorName)
KELVO_FAKE_ODBC_ENTRY(SQLRowCount)
KELVO_FAKE_ODBC_ENTRY(SQLFreeStmt)
KELVO_FAKE_ODBC_ENTRY(SQLColAttribute)
KELVO_FAKE_ODBC_ENTRY(SQLEndTran)
KELVO_FAKE_ODBC_ENTRY(SQLTables)
KELVO_FAKE_ODBC_ENTRY(SQLPrimaryKeys)

// How many inserts it was asked for.
int KelvoFakeOdbcExecuted() {
    return executed;
}
}
