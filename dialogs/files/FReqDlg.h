#pragma once
// The request editor of one node: the names and passwords of its .REQ in the outbound, one row
// each. What the grid does not show (a line's time token, lines that are no request) is written
// back as it was. The node's busy flag is held while the file is open, so that no session sends
// and deletes it under the edit.

#include <memory>
#include <string>
#include <vector>

#include "core/ftn/FidoAddress.h"
#include "core/io/FileStreams.h"
#include "dialogs/DlgBase.h"

class TAdvGrid;

class TFReqDlg : public TCfgDialog {
public:
    // Opens (or creates) the node's request file; Opened() tells whether that worked, with the
    // thread's error text set when not.
    TFReqDlg(const TFidoAddress& addr, QWidget* parent = nullptr);
    ~TFReqDlg() override;

    bool Opened() const { return stream_ != nullptr; }
    // The file still exists after the edit.
    bool FileKept() const { return !path_.empty(); }
    TAdvGrid* Files() const { return grid_; }

protected:
    void Commit() override;

private:
    void Load();
    void Close();

    TFidoAddress addr_;
    std::string path_;
    std::unique_ptr<TDosStream> stream_;
    bool locked_ = false;
    // Lines that are no request, written after the rows.
    std::vector<std::string> unknown_;
    TAdvGrid* grid_;
};

// The request of a line: name, password and time token ("+N" or "-N", empty for none); empty
// name for a line that is no request.
struct TRequestLine {
    std::string Name;
    std::string Password;
    std::string Time;
};
TRequestLine ParseRequestLine(const std::string& line);
// The line for a name, password and time token; the name escaped when it holds a character at
// or below the blank.
std::string RequestLineText(const TRequestLine& request);

// Edits the node's .REQ; true when closed with OK and the file still exists. A file that can be
// neither opened nor created leaves the thread's error text and shows no dialog.
bool EditFileRequest(const TFidoAddress& addr, QWidget* parent = nullptr);
