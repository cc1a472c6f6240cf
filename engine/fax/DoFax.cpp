// The fax states of the line: the reception of one document from a Class 2 or Class 2.0 modem,
// page by page, into the call's TIFF file. The modem's response lines are read from the port
// here and page data raw, so the line's own input watch stays off for the whole call.

#include "config/records/DialupRecs.h"
#include "core/text/TimeUtil.h"
#include "engine/fax/FaxLine.h"
#include "engine/fax/FaxReports.h"
#include "engine/line/MlrThr.h"
#include "lines/SerialPort.h"
#include "resources/LngIds.h"

namespace {

using enum TMailerState;

constexpr uint32_t FaxWaitSecs = 20;
constexpr int32_t FaxDteSpeed = 19200;
constexpr uint8_t Dc2 = 18;
// The page timer is armed again each time this many bytes came.
constexpr uint32_t PageTimerStep = 256;

// Moves the port's waiting bytes to the response text; true when any came.
bool ReadResponses(TMailerThread& line, TFaxmodem& fax) {
    TPort* port = line.Port();
    bool any = false;
    for (uint8_t b = 0; port && port->GetChar(b);) {
        fax.Responses.push_back(static_cast<char>(b));
        any = true;
    }
    return any;
}

// The next response line, logged; nothing when no complete one is there.
std::optional<TFaxLine> NextResponse(TMailerThread& line, TFaxmodem& fax) {
    (void)ReadResponses(line, fax);
    std::optional<std::string> text = fax.NextLine();
    if (!text) return std::nullopt;
    line.Log(4, *text);
    return fax.ParseLine(*text);
}

// The checks after every line: a hang-up report, an error, and in a state that waits for OK,
// OK. True when the state moves.
bool CheckResponses(TMailerThread& line, TFaxmodem& fax, std::optional<TMailerState> afterOk) {
    if (fax.HangupCode != -1) {
        line.SetNextState(msFaxHangup);
        return true;
    }
    if (fax.ErrorSeen) {
        line.SetNextState(msFaxError);
        return true;
    }
    if (afterOk && fax.OkSeen) {
        fax.OkSeen = false;
        line.SetNextState(*afterOk);
        return true;
    }
    return false;
}

void DteReport(TMailerThread& line, const TFaxmodem& fax) {
    TPort* port = line.Port();
    int32_t speed = port ? port->Speed() : 0;
    if (fax.Modem.Options & ModemFaxDte19200) {
        if (auto* serial = dynamic_cast<TSerialPort*>(port)) {
            serial->SetBPS(FaxDteSpeed);
            line.RestoreSpeed = true;
        }
        speed = FaxDteSpeed;
    }
    line.Logf(4, "DTE rate is %d BPS", speed);
}

void RecePage(TMailerThread& line, TFaxmodem& fax) {
    std::optional<TFaxLine> what = NextResponse(line, fax);
    if (!what) return;
    line.SetNextState(msFaxRecePage_);
    if (*what == TFaxLine::Fcon || *what == TFaxLine::Fco) {
        if (*what == TFaxLine::Fco) fax.Class20 = true;
        DteReport(line, fax);
    }
    if (!fax.StationIdLogged && !fax.StationId.empty()) {
        fax.StationIdLogged = true;
        line.Log(8, "     Station ID : " + fax.StationId);
    }
    if (*what == TFaxLine::Dcs)
        for (const std::string& text : DcsReportLines(fax.Dcs)) line.Log(9, text);
    (void)CheckResponses(line, fax, msFaxOK);
}

void StartPage(TMailerThread& line, TFaxmodem& fax) {
    fax.DlePending = false;
    fax.ConnectSeen = false;
    fax.OkSeen = false;
    fax.FaxDir = LineFaxDir(line.LineId());
    fax.PageStream = std::make_unique<TxMemoryStream>();
    fax.BufferCount = 0;
    line.Session().CarrierChangeState = msNone;
    LineServices().Modem->SendModemCommand(line, "AT+FDR!");
    line.SetSessionTimerSecs(FaxWaitSecs, msFaxTimeout);
    line.SetNextState(msFaxWaitCN);
}

void WaitConnect(TMailerThread& line, TFaxmodem& fax) {
    std::optional<TFaxLine> what = NextResponse(line, fax);
    if (!what) return;
    line.SetNextState(msFaxWaitCN_);
    if (*what == TFaxLine::Connect) line.SetNextState(msFaxGood);
    (void)CheckResponses(line, fax, std::nullopt);
}

void PageGood(TMailerThread& line, TFaxmodem& fax) {
    line.SetSessionTimerSecs(FaxWaitSecs, msFaxTimeout);
    if (TPort* port = line.Port()) port->PutChar(Dc2);
    fax.Pts.fill(-1);
    fax.EtCode = -1;
    ++fax.PageCount;
    line.SetLineStatus(LngStatusReceivingFax, Format("Fax:%d", fax.PageCount));
    fax.PageStart = UnixTimeUtc();
    fax.PageSent = 0;
    line.SetNextState(msFaxReadG3);
}

void ReadG3(TMailerThread& line, TFaxmodem& fax) {
    TPort* port = line.Port();
    if (!port) return;
    for (uint8_t b = 0; port->GetChar(b);) {
        if (!fax.DcdChecked) {
            fax.DcdChecked = true;
            port->SetCarrier(port->DCD());
            if (!port->Carrier()) line.Log(3, "FAX modem doesn't assert DCD");
            line.Session().CarrierChangeState = msFaxDCD;
        }
        const int64_t before = fax.PageBytes();
        if (fax.PageByte(b)) {
            line.SetNextState(msFaxEndPage);
            return;
        }
        // Only page data stored keeps the page alive: escapes that store nothing do not, or a
        // sender streaming them would hold the line for ever.
        if (fax.PageBytes() > before && fax.BufferCount % PageTimerStep == 0)
            line.SetSessionTimerSecs(FaxWaitSecs, msFaxTimeout);
        // The cap counts what the modem sends, so that escapes storing nothing count too.
        if (++fax.PageSent > fax.PageCap) {
            // A sender that never ends its page: the pages before it are kept, this one not.
            line.Logf(0, "Fax page %d is longer than %d bytes - aborting", fax.PageCount, fax.PageCap);
            fax.PageStream.reset();
            fax.BufferCount = 0;
            line.SetNextState(msFaxEnd);
            return;
        }
    }
}

void WaitFet(TMailerThread& line, TFaxmodem& fax, TAbstractLogger& logger) {
    std::optional<TFaxLine> what = NextResponse(line, fax);
    if (!what) return;
    line.SetNextState(msFaxWaitFet_);
    if (*what == TFaxLine::Pts) {
        fax.KeepPage(logger);
        line.Logf(4, "%s  [%d/%d/%d/%d]", FaxPtsText(fax.Pts[0]), fax.Pts[0], fax.Pts[1], fax.Pts[2],
                  fax.Pts[3]);
        fax.Pts.fill(-1);
    }
    if (*what == TFaxLine::Et) {
        line.Log(4, FaxEtText(fax.EtCode));
        fax.EtCode = -1;
    }
    (void)CheckResponses(line, fax, msFaxPageGood);
}

} // namespace

void TMailerThread::DoFax() {
    TFaxmodem* fax = session_->Fax.get();
    auto needFax = [fax] {
        if (!fax) GlobalFail("TMailerThread.DoFax no fax data");
        return fax;
    };
    switch (currentState_) {
    case msFaxBegin:
        Log(5, "Initiating Fax reception");
        ClearPublicTimer();
        if (!dialup_) {
            Log(0, "Fax connections are supported over dial-up only!");
            nextState_ = msInit;
            break;
        }
        session_->WatchInput = false;
        {
            TFaxModemSettings modem = LineFaxModem(lineId_);
            if (modem.Options & ModemExtFax) {
                session_->ExtApp.FaxConnection = true;
                nextState_ = msExtApp_0;
                break;
            }
            session_->Fax = std::make_unique<TFaxmodem>();
            session_->Fax->Modem = std::move(modem);
            // Class 2.0 sends its first report lines with the connect: the modem's responses
            // not yet consumed are the fax's to read.
            session_->Fax->Responses = session_->Modem.Responses.Text();
            session_->Modem.Responses.Clear();
        }
        SetLineStatus(LngStatusNegotiatingFax, "Fax");
        nextState_ = msFaxStartRece;
        break;
    case msFaxStartRece:
        SetSessionTimerSecs(FaxWaitSecs, msFaxTimeout);
        nextState_ = msFaxRecePage;
        break;
    case msFaxTimeout:
        Log(0, "Fax timeout");
        nextState_ = msFaxError;
        break;
    case msFaxRecePage_:
        nextState_ = msFaxRecePage;
        break;
    case msFaxWaitCN_:
        nextState_ = msFaxWaitCN;
        break;
    case msFaxWaitFet_:
        nextState_ = msFaxWaitFet;
        break;
    case msFaxRecePage:
        RecePage(*this, *needFax());
        break;
    case msFaxError:
        Log(0, "Modem reported error on Fax command");
        nextState_ = msFaxEnd;
        break;
    case msFaxDCD:
        Log(3, "Fax carrier lost");
        nextState_ = msFaxEnd;
        break;
    case msFaxHangup:
        if (needFax()->HangupCode == -1) GlobalFail("Unexpected Fax Hangup");
        Logf(4, "Fax session finished - %s", FaxHangupText(fax->HangupCode));
        nextState_ = msFaxEnd;
        break;
    case msFaxOK:
        StartPage(*this, *needFax());
        break;
    case msFaxWaitCN:
        WaitConnect(*this, *needFax());
        break;
    case msFaxGood:
        PageGood(*this, *needFax());
        break;
    case msFaxReadG3:
        ReadG3(*this, *needFax());
        break;
    case msFaxEndPage:
        needFax()->FlushBuffer();
        SetSessionTimerSecs(FaxWaitSecs, msFaxTimeout);
        nextState_ = msFaxWaitFet;
        break;
    case msFaxWaitFet:
        WaitFet(*this, *needFax(), logger_);
        break;
    case msFaxPageGood:
        nextState_ = msFaxOK;
        break;
    case msFaxEnd:
        FinishFax(*this);
        nextState_ = msInit;
        break;
    default:
        GlobalFail("TMailerThread.DoFax Unknown State");
    }
}
