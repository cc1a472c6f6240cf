/*
 * Edits the request file of one node in a grid while holding the node's lock. Load() locks the
 * node, opens or creates the file and splits its lines into grid rows and unknown_; Commit() joins
 * both again and writes them over the old text through the same open stream. Close() ends it by
 * closing the file and then releasing the lock, and the destructor calls it for every way out. An
 * empty path_ stands for a file that is not there or was not opened.
 */
#include "dialogs/files/FReqDlg.h"

#include <QVBoxLayout>

#include <algorithm>

#include "config/inbound/ReqLines.h"
#include "core/base/ErrorMsg.h"
#include "core/base/LngTools.h"
#include "core/base/Notices.h"
#include "core/coll/StringColl.h"
#include "core/io/Files.h"
#include "core/io/TextReader.h"
#include "core/text/Escapes.h"
#include "core/text/StrUtil.h"
#include "dialogs/dialup/DialupParts.h"
#include "engine/outbound/OutStatus.h"
#include "engine/outbound/Outbound.h"
#include "platform/FileMoves.h"
#include "resources/LngIds.h"
#include "widgets/AdvGrid.h"

namespace {

constexpr uint32_t FReqHelpContext = 2170;
// File, password and, hidden, the time token of the row's line.
constexpr int TimeColumn = 3;

// Without the cast a byte such as 0xE9 would be negative where char is signed, and would count as
// below the blank.
bool NeedsEscape(const std::string& name) {
    return std::any_of(name.begin(), name.end(), [](char c) { return static_cast<unsigned char>(c) <= ' '; });
}

} // namespace

// ParseReqLines() decides whether the line is a request and gives name and password; the time
// token is then cut from the raw text. For "FILES !PW +0" the time is "+0".
TRequestLine ParseRequestLine(const std::string& line) {
    TStringColl one;
    one.Add(line);
    const std::unique_ptr<TColl> parsed = ParseReqLines(one);
    if (!parsed || parsed->Count() == 0) return {};
    const auto* rec = parsed->At<TReqRec>(0);
    if (rec->Kind == TReqKind::Unrecognised) return {};
    TRequestLine request;
    request.Name = rec->Name;
    request.Password = rec->Password;
    // The token as written: "+0" and "-0" differ in text though not in meaning.
    std::string rest = TrimBlanks(line);
    (void)CutToken(rest, ' ');
    while (!rest.empty()) {
        const std::string token = CutToken(rest, ' ');
        if (!token.empty() && (token.front() == '+' || token.front() == '-')) request.Time = token;
    }
    return request;
}

// The reverse of ParseRequestLine(): FILES, PW and +0 give "FILES !PW +0", and an empty password
// or time adds nothing.
std::string RequestLineText(const TRequestLine& request) {
    std::string line = NeedsEscape(request.Name) ? EscapeBackslash(request.Name) : request.Name;
    if (!request.Password.empty()) line += " !" + request.Password;
    if (!request.Time.empty()) line += " " + request.Time;
    return line;
}

TFReqDlg::TFReqDlg(const TFidoAddress& addr, QWidget* parent)
    : TCfgDialog("FReqDlg", LngFormFReqDlg, parent), addr_(addr) {
    auto* layout = new QVBoxLayout(this);
    grid_ = NumberedGrid(this, "gFiles", LngFReqColumns, 3);
    grid_->setColumnHidden(TimeColumn, true);
    grid_->SetColWidth(1, 260);
    layout->addWidget(grid_);
    AddDialogButtons(this, layout, FReqHelpContext);
    Translate();
    setWindowTitle(QString::fromStdString(FormatLng(LngRequestedFrom, FidoAddrStr(addr))));
    resize(480, 320);
    Load();
}

TFReqDlg::~TFReqDlg() {
    Close();
}

void TFReqDlg::Load() {
    TOutbound* outbound = Outbound();
    if (!outbound) {
        SetErrorMsg("The outbound is not open.");
        return;
    }
    path_ = outbound->OutboundFileName(addr_, OutRequest);
    // The lock comes before the file is opened. locked_ records that it is ours, so that Close()
    // does not release a lock held by someone else.
    locked_ = outbound->TryLockNode(addr_);
    while (!locked_) {
        if (MsgBox(FormatLng(LngNodeIsBusy, FidoAddrStr(addr_)), MbRetryCancel | MbIconExclamation, 0) !=
            IdRetry) {
            path_.clear();
            return;
        }
        locked_ = outbound->TryLockNode(addr_);
    }
    stream_ = OpenFileStream(path_, FmRead | FmWrite | FmExisting);
    // Reached when there is no file to open: a new one is made, with its directory if need be. If
    // it is still empty at the end, Close() removes it.
    if (!stream_) stream_ = OpenFileStreamMkDir(path_, FmRead | FmWrite | FmCreate);
    if (!stream_) {
        SetSysErrorMsg(path_);
        Close();
        path_.clear();
        return;
    }
    TStringColl names;
    TStringColl passwords;
    TStringColl times;
    std::unique_ptr<TTextReader> reader = CreateTextReader(stream_.get());
    std::string line;
    while (reader->ReadLine(line)) {
        if (TrimBlanks(line).empty()) continue;
        const TRequestLine request = ParseRequestLine(line);
        if (request.Name.empty()) {
            unknown_.push_back(line);
            continue;
        }
        names.Add(request.Name);
        passwords.Add(request.Password);
        times.Add(request.Time);
    }
    // The reader works on the stream and goes first; the seek then puts the position at 0, where
    // Commit() starts to write.
    reader.reset();
    (void)stream_->Seek(0, TSeekOrigin::Begin);
    TStringColl* colls[] = {&names, &passwords, &times};
    LoadGrid(*grid_, colls);
}

void TFReqDlg::Commit() {
    if (!stream_) return;
    std::vector<std::string> lines;
    for (int r = grid_->FixedRows(); r < grid_->RowCount(); ++r) {
        TRequestLine request;
        request.Name = TrimBlanks(grid_->GetCellText(1, r));
        request.Password = TrimBlanks(grid_->GetCellText(2, r));
        request.Time = TrimBlanks(grid_->GetCellText(TimeColumn, r));
        // The hidden time token does not count here: a row with both visible cells blank is
        // dropped along with its token.
        if (request.Name.empty() && request.Password.empty()) continue;
        lines.push_back(RequestLineText(request));
    }
    for (const std::string& line : unknown_) lines.push_back(line);
    // Nothing left to request: no empty file stays behind.
    if (lines.empty()) {
        Close();
        if (!plat::RemoveFile(path_)) SetSysErrorMsg(path_);
        path_.clear();
        return;
    }
    std::string text;
    for (const std::string& line : lines) text += line + "\r\n";
    // Truncate() cuts off what is left of a longer old text: 40 bytes written over 60 would
    // otherwise keep the last 20.
    if (stream_->Write(text.data(), text.size()) != text.size() || !stream_->Truncate())
        SetSysErrorMsg(path_);
}

// May run more than once, since the stream and locked_ are reset on the first pass. The size is
// taken while the stream is open, the file is removed after it is closed, and the node is unlocked
// last, so that the lock covers the removal too.
void TFReqDlg::Close() {
    if (stream_) {
        const bool empty = stream_->Seek(0, TSeekOrigin::End) == 0;
        stream_.reset();
        if (empty && !path_.empty()) {
            (void)plat::RemoveFile(path_);
            path_.clear();
        }
    }
    if (locked_) {
        if (TOutbound* outbound = Outbound()) outbound->UnlockNode(addr_);
        locked_ = false;
    }
}

bool EditFileRequest(const TFidoAddress& addr, QWidget* parent) {
    TFReqDlg form(addr, parent);
    if (!form.Opened()) return false;
    const bool ok = RunModal(form);
    // Worked out before form is destroyed, as the destructor closes the file and releases the
    // node.
    return ok && form.FileKept();
}
