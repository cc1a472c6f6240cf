/*
 * Copies what the session knows of the remote, the port and our own addresses into the plain
 * record that the request answering reads.
 */
#include "engine/requests/LineRequests.h"

#include "core/ftn/EmsiCodes.h"
#include "core/text/StrUtil.h"
#include "engine/emsi/EmsiPacket.h"
#include "engine/line/MlrThr.h"
#include "engine/remote/RemoteIdentity.h"
#include "lines/Port.h"

TSrifFacts LineSrifFacts(TMailerThread& line) {
    const TRemoteData& r = line.Session().Remote;
    TSrifFacts facts;
    facts.Sysop = line.DisplayString(TDisplayString::RemoteSysop);
    facts.Site = line.DisplayString(TDisplayString::RemoteStation);
    facts.Location = line.DisplayString(TDisplayString::RemoteLocation);
    facts.Phone = line.DisplayString(TDisplayString::RemotePhone);
    facts.Mailer = r.MailerName.empty() ? line.DisplayString(TDisplayString::RemoteMailer) : r.MailerName;
    facts.MailerCode = r.ProductCode;
    facts.SerialNumber = r.Serial;
    facts.Version = r.Version;
    facts.SessionProtocol =
        std::string(EmsiCodeName(EmsiProtocolCode(static_cast<uint8_t>(line.Session().Wz.Chosen))));
    facts.Protected = r.Protected;
    // RequiredPassword comes first and OurPassword stands in only when it is empty; an unprotected
    // session keeps the field empty.
    if (r.Protected) facts.Password = r.RequiredPassword.empty() ? r.OurPassword : r.RequiredPassword;
    facts.Listed = IsRemoteListed(line);
    // Without a port the speed and the port number stay 0.
    if (TPort* port = line.Port()) {
        facts.Dte = static_cast<uint32_t>(port->Speed());
        facts.PortNumber = port->PortNumber();
    }
    std::string_view akas = r.OurAkaList;
    // Takes the list apart at blanks; an empty token is dropped, so that SrifText writes no OurAKA
    // line without an address.
    while (!akas.empty()) {
        std::string aka = TrimBlanks(CutToken(akas, ' '));
        if (!aka.empty()) facts.OurAkas.push_back(std::move(aka));
    }
    return facts;
}
