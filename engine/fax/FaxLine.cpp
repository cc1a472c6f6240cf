/*
 * Reads a line's fax settings from the configuration and closes a fax call. FinishFax takes the
 * fax data out of the session, flushes its last bytes, may keep an unfinished page and hands over
 * to WriteFaxTiff. That builds the file in memory, saves it under the day's next name and starts
 * the modem's program with the expanded command. The configuration is read under its lock.
 */
#include "engine/fax/FaxLine.h"

#include "config/ini/RegSwitches.h"
#include "config/records/CfgContainer.h"
#include "config/store/CfgStore.h"
#include "core/base/Environment.h"
#include "core/text/StrUtil.h"
#include "core/text/TimeUtil.h"
#include "engine/events/ExtProcesses.h"
#include "engine/fax/FaxFiles.h"
#include "engine/fax/FaxTiff.h"
#include "engine/line/MlrThr.h"

TFaxModemSettings LineFaxModem(int32_t lineId) {
    TCfgLock lock;
    TFaxModemSettings settings;
    const auto* rec = Cfg().Lines ? static_cast<const TLineRec*>(Cfg().Lines->GetById(lineId)) : nullptr;
    // A missing list, line or modem record leaves this null, and the settings then go back as
    // constructed.
    const auto* modem = rec && Cfg().Modems
                            ? static_cast<const TModemRec*>(Cfg().Modems->GetById(rec->Refs.ModemId))
                            : nullptr;
    if (modem) {
        settings.Name = modem->FName;
        settings.Options = modem->Options;
        settings.FaxProgram = modem->ExtFaxCmd;
    }
    return settings;
}

std::string LineFaxDir(int32_t lineId) {
    std::string dir;
    {
        TCfgLock lock;
        if (const auto* rec =
                Cfg().Lines ? static_cast<const TLineRec*>(Cfg().Lines->GetById(lineId)) : nullptr)
            dir = rec->FaxInbound;
        if (dir.empty() && Cfg().Pathnames && Cfg().Pathnames->Count() > 0)
            dir = Cfg().Pathnames->StringAt(0);
    }
    return ExpandHomePath(dir);
}

std::string ExpandFaxProgram(const std::string& command, const std::string& path) {
    const size_t slash = path.rfind('/');
    const std::string dir = slash == std::string::npos ? std::string() : path.substr(0, slash + 1);
    const std::string file = path.substr(dir.size());
    // The dot is sought after the last slash, so one in a directory name is not taken for the
    // extension. "/fax.d/14Dec003.tif" splits into "/fax.d/", "14Dec003" and ".tif".
    const size_t dot = file.rfind('.');
    const std::string ext = dot == std::string::npos ? std::string() : file.substr(dot);
    std::string text = command;
    (void)ReplaceAll(text, "%PATHNAME%", path);
    (void)ReplaceAll(text, "%PATH%", dir);
    (void)ReplaceAll(text, "%NAME%", file.substr(0, file.size() - ext.size()));
    (void)ReplaceAll(text, "%EXT%", ext);
    return text;
}

void WriteFaxTiff(TMailerThread& line, TFaxmodem& fax) {
    if (fax.Pages.empty()) return;
    TxMemoryStream tiff;
    if (!WriteFaxTiffPages(tiff, fax.Pages, {fax.Modem.Name, GetComputerNameStr()}))
        GlobalFail("WriteFaxTiff memory");
    std::unique_ptr<TDosStream> file = CreateFaxFile(fax.FaxDir, UnixTimeLocal(), fax.FileName);
    if (file) line.Logf(4, "Writing Fax document to '%s'", fax.FileName);
    if (!file || !tiff.SaveToStream(*file)) {
        // Without a file the error text comes from CreateFaxFile; a failed save has to set it
        // here, with the path.
        if (file) SetSysErrorMsg(fax.FileName);
        (void)line.LogThreadError();
        return;
    }
    // The stream is destroyed before the program starts, so that the program does not find the
    // file still held here.
    file.reset();
    if (fax.Modem.FaxProgram.empty()) return;
    (void)AttToExec(ExpandFaxProgram(fax.Modem.FaxProgram, fax.FileName), line.Logger());
}

void FinishFax(TMailerThread& line) {
    // Moving the data out leaves the session without it: a second call returns at the next line,
    // and the data is freed when this one ends.
    std::unique_ptr<TFaxmodem> fax = std::move(line.Session().Fax);
    if (!fax) return;
    // A short page may lie wholly in the buffer with no PageStream yet, so the test below depends
    // on this flush.
    fax->FlushBuffer();
    if (fax->PageStream && ReadRegSwitches().ForceFaxPage) fax->KeepPage(line.Logger());
    WriteFaxTiff(line, *fax);
}
