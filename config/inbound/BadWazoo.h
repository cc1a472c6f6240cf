#pragma once
// The partial-receive list: files whose reception was interrupted, so that a later session can
// resume them. It lives in badwazoo.lst in the home directory; the bytes received so far lie in
// a data file badwazoo.NNN in the temporary inbound. One global list, shared by the line threads
// and the main window under its own lock; taken before the configuration lock when both are held.

#include <cstdint>
#include <string>
#include <string_view>

#include "core/coll/xColl.h"
#include "core/ftn/xFido.h"

class TFidoAddrColl;

// The session kind of an entry. Lists of older versions may hold the session type (2 EMSI,
// 3 BinkP) there; everything but 1 reads as not secure.
constexpr int32_t BWZInsecureSession = 0;
constexpr int32_t BWZSecureSession = 1;

class TBWZRec : public TObject {
public:
    std::string Name;
    // Names the data file.
    int32_t Number = 0;
    // As the sender announced them; the time in Unix seconds.
    int32_t Size = 0;
    int32_t Time = 0;
    int32_t Received = 0;
    // BWZSecureSession selects the secure inbound.
    int32_t Kind = BWZInsecureSession;
    TFidoAddress Addr;
    // Set while a line is receiving the file; not stored.
    bool InUse = false;

    bool Secure() const { return Kind == BWZSecureSession; }
};

class TBWZColl : public TColl {
public:
    // The text last written to or read from the file: an unchanged list is not written again.
    std::string LastText;
    std::string FileName;

    TBWZRec* Entry(int64_t index) const { return At<TBWZRec>(index); }
    // -1 when no entry has that number.
    int64_t IndexOfNumber(int32_t number) const;
    // Writes the list when its text changed, by atomic replacement. On failure the thread's
    // error text begins "TBWZColl.Update" for the caller to log at level 0, and the last text
    // stays as it was, so that the next update tries again. Callers hold the list's lock.
    [[nodiscard]] bool Update();
};

// The global list; nil before OpenBWZLog and after CloseBWZLog.
TBWZColl* BWZList();

// Start-up: creates the list and reads badwazoo.lst (created when missing). A file that can be
// neither opened nor created shows message 273 and raises GlobalFail.
bool OpenBWZLog();
// Shutdown: writes the list when changed, then frees it. False with the thread's error text
// when the write failed; the list is freed either way.
[[nodiscard]] bool CloseBWZLog();

// The entry for a file offered again: the same name (without regard to case), size and time
// from addr, else from an address of akaList, and from a session as secure as this one, so that
// an unprotected session presenting a protected node's address cannot append to its file.
// The caller checks InUse.
TBWZRec* FindBWZRec(std::string_view name, int32_t size, int32_t time, const TFidoAddress& addr,
                    const TFidoAddrColl* akaList, bool secure);
// A new entry (received 0) with a number that no entry has. With [Main] UseOEM a name that is
// not UTF-8 is converted from the OEM code page here, once.
TBWZRec* AddBWZRec(std::string_view name, int32_t size, int32_t time, const TFidoAddress& addr, bool secure);
// Removes the entry and frees it; entry becomes nil.
void DeleteBWZRec(TBWZRec*& entry);
// The entry's data file in the temporary inbound.
std::string BWZDataFileName(const TBWZRec& entry);

// The name under which an entry is kept: the OEM conversion that AddBWZRec applies.
std::string BWZStoredName(std::string_view name);
