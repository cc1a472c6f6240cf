#pragma once
// Streams and the stored-object format, files, directories, temporary files, logs, the
// registry, external processes and CRCs.

#include "core/io/BitReversal.h"
#include "core/io/Crc.h"
#include "core/io/Dirs.h"
#include "core/io/FileStreams.h"
#include "core/io/Files.h"
#include "core/io/FindRec.h"
#include "core/io/LogFile.h"
#include "core/io/MemStreams.h"
#include "core/io/Processes.h"
#include "core/io/Registry.h"
#include "core/io/StoredObject.h"
#include "core/io/StreamClassIds.h"
#include "core/io/Streams.h"
#include "core/io/TempFiles.h"
#include "core/io/TextReader.h"
