#pragma once
// Files opened by the program's own mode bits, and file information.

#include <cstdint>
#include <string>
#include <string_view>

#include "platform/File.h"
#include "platform/FileOpen.h"
#include "platform/Handles.h"

// Mode bits of OpenFileByMode.
constexpr uint16_t FmRead = 0x0001;
constexpr uint16_t FmWrite = 0x0002;
// No access, create new only, deleted when closed; the bits below FmOverlapped are then ignored.
constexpr uint16_t FmMarker = 0x0004;
// With write: create new only (with FmCreate: truncate an existing file only).
constexpr uint16_t FmCreateNew = 0x0008;
// With write: create or truncate.
constexpr uint16_t FmCreate = 0x0010;
// Open an existing file only, whatever FmCreateNew and FmCreate say.
constexpr uint16_t FmExisting = 0x0020;
// Sharing does not exist here; the two bits are accepted and have no effect.
constexpr uint16_t FmShareWrite = 0x0040;
constexpr uint16_t FmNoShareRead = 0x0080;
constexpr uint16_t FmOverlapped = 0x0100;
constexpr uint16_t FmRandomAccess = 0x0200;
constexpr uint16_t FmSequentialScan = 0x0400;
constexpr uint16_t FmDeleteOnClose = 0x0800;
constexpr uint16_t FmWriteThrough = 0x1000;
constexpr uint16_t FmNoRetry = 0x2000;

// Windows file attributes as the program tests them.
constexpr int32_t FileAttrReadOnly = 0x01;
constexpr int32_t FileAttrHidden = 0x02;
constexpr int32_t FileAttrSysFile = 0x04;
constexpr int32_t FileAttrDirectory = 0x10;
constexpr int32_t FileAttrArchive = 0x20;
constexpr int32_t FileAttrAnyFile = 0x3F;

// The file layer's request for mode bits: the one mapping under every stream and file routine.
plat::FileOpenRequest FileOpenRequestOfMode(uint16_t mode);
// The open file, invalid with the last error left for the caller. It closes when it goes (a
// marker or delete-on-close file is removed then) or through CloseFileHandle.
plat::File OpenFileByMode(std::string_view name, uint16_t mode);
// Closes the file now; false with the last error set when the close failed.
bool CloseFileHandle(plat::File& file);

// -1 when the file cannot be opened.
int64_t FileSizeByName(std::string_view name);

struct TFileInfo {
    int32_t Attr = -1;
    int64_t Size = 0;
    uint32_t Time = 0; // Unix seconds of the last write
};

// The attributes are always known here, so needAttr never fails a query.
bool GetFileInfo(std::string_view name, TFileInfo& info, bool needAttr);
// Size and last-write time of an open file; Attr -1.
bool GetFileInfoByHandle(plat::Handle h, TFileInfo& info);
// Attr of a directory entry: directory or archive, read-only without the owner's write bit,
// hidden for a name that begins with ".".
int32_t FileAttrOf(std::string_view name, bool isDirectory, bool readOnly);

bool SetFileTimeUnix(plat::Handle h, uint32_t t);
// Opens the file for writing (existing only), sets the time, closes.
bool SetFileUnixTime(std::string_view name, uint32_t t);
