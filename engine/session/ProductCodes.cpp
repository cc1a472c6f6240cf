/*
 * Translates a numeric product code into a program name by using the code as an index into a
 * constant table. Codes past the end of the table have no name and come back as hexadecimal
 * digits, so the caller gets printable text for any 32-bit value. There is no shared state that
 * changes, and calls may come from several threads at once.
 */
#include "engine/session/ProductCodes.h"

#include <array>
#include <charconv>
#include <string_view>

namespace {

// Sixteen codes a row, from 0x00.
constexpr std::array<std::string_view, FtscProductCodeCount> ProductNames{
    "Fido", "Rover", "SEAdog", "WinDog", "Slick-150", "Opus", "Dutchie", "WPL Library", "Tabby", "SWMail", "Wolf-68k", "QMM", "FrontDoor", "GOmail", "FFGate", "FileMgr",
    "FIDZERCP", "MailMan", "OOPS", "GS-Point", "BGMail", "ComMotion/2", "OurBBS Fidomailer", "FidoPcb", "WimpLink", "BinkScan", "D'Bridge", "BinkleyTerm", "Yankee", "uuGate", "Daisy", "Polar Bear",
    "The-Box", "STARgate/2", "TMail", "TCOMMail", "GIGO", "RBBSMail", "Apple-Netmail", "Chameleon", "Majik Board", "QM", "Point And Click", "Aurora Three Bundler", "FourDog", "MSG-PACK", "AMAX", "Domain Communication System",
    "LesRobot", "Rose", "Paragon", "BinkleyTerm/oMMM/ST", "StarNet", "ZzyZx", "QEcho", "BOOM", "PBBS", "TrapDoor", "Welmat", "NetGate", "Odie", "Quick Gimme", "dbLink", "TosScan",
    "Beagle", "Igor", "TIMS", "Phoenix", "FrontDoor APX", "XRS", "Juliet Mail System", "Jabberwocky", "XST", "MailStorm", "BIX-Mail", "IMAIL", "FTNGate", "RealMail", "Lora-CBIS", "TDCS",
    "InterMail", "RFD", "Yuppie!", "EMMA", "QBoxMail", "Number 4", "Number 5", "GSBBS", "Merlin", "TPCS", "Raid", "Outpost", "Nizze", "Armadillo", "rfmail", "Msgtoss",
    "InfoTex", "GEcho", "CDEhost", "Pktize", "PC-RAIN", "Truffle", "Foozle", "White Pointer", "GateWorks", "Portal of Power", "MacWoof", "Mosaic", "TPBEcho", "HandyMail", "EchoSmith", "FileHost",
    "SFTS", "Benjamin", "RiBBS", "MP", "Ping", "Door2Europe", "SWIFT", "WMAIL", "RATS", "Harry the Dirty Dog", "Maximus-CBCS", "SwifEcho", "GCChost", "RPX-Mail", "Tosser", "TCL",
    "MsgTrack", "FMail", "Scantoss", "Point Manager", "IMBINK", "Simplex", "UMTP", "Indaba", "Echomail Engine", "DragonMail", "Prox", "Tick", "RA-Echo", "TrapToss", "Babel", "UMS",
    "RWMail", "WildMail", "AlMAIL", "XCS", "Fone-Link", "Dogfight", "Ascan", "FastMail", "DoorMan", "PhaedoZap", "SCREAM", "MoonMail", "Backdoor", "MailLink", "Mail Manager", "Black Star",
    "Bermuda", "PT", "UltiMail", "GMD", "FreeMail", "Meliora", "Foodo", "MSBBS", "Boston BBS", "XenoMail", "XenoLink", "ObjectMatrix", "Milquetoast", "PipBase", "EzyMail", "FastEcho",
    "IOS", "Communique", "PointMail", "Harvey's Robot", "2daPoint", "CommLink", "fronttoss", "SysopPoint", "PTMAIL", "MHS", "DLGMail", "GatePrep", "Spoint", "TurboMail", "FXMAIL", "NextBBS",
    "EchoToss", "SilverBox", "MBMail", "SkyFreq", "ProMailer", "Mega Mail", "YaBom", "TachEcho", "XAP", "EZMAIL", "Arc-Binkley", "Roser", "UU2", "NMS", "BBCSCAN", "XBBS",
    "LoTek Vzrul", "Private Point Project", "NoSnail", "SmlNet", "STIR", "RiscBBS", "Hercules", "AMPRGATE", "BinkEMSI", "EditMsg", "Roof", "QwkPkt", "MARISCAN", "NewsFlash", "Paradise", "DogMatic-ACB",
    "T-Mail", "JetMail", "MainDoor", "Starnet Products", "BMB", "BNP", "MailMaster", "Mail Manager +Plus+", "BloufGate", "CrossPoint", "DeltaEcho", "ALLFIX", "NetWay", "MARSmail", "ITRACK", "GateUtil",
    "Bert", "Techno", "AutoMail", "April", "Amanda", "NmFwd", "FileScan", "FredMail", "TP Kom", "FidoZerb", "!!MessageBase", "EMFido", "GS-Toss", "QWKDoor", "No product id allocated", "16-bit product id",
    "Reserved", "The Brake!", "Zeus BBS", "XenoPhobe-Mailer", "BinkleyTerm/ST", "Terminate", "TeleMail", "CMBBS", "Shuttle", "Quater", "Windo",
};

} // namespace

// Code 0x1B is 27, which is the twelfth name of the second row, and 267, the first code beyond the
// table, returns "10b". The position of a name is its code, so inserting or removing one in the
// middle would shift all that follow. New names belong at the end, together with a higher
// FtscProductCodeCount; raising the count alone would give empty names.
std::string FtscProductName(uint32_t code) {
    if (code < ProductNames.size()) return std::string(ProductNames[code]);
    // The largest 32-bit value, ffffffff, takes eight digits, so the buffer is just big enough and
    // the conversion cannot run out of room.
    char hex[8];
    auto end = std::to_chars(hex, hex + sizeof hex, code, 16).ptr;
    // std::to_chars writes no terminating zero, so the string is built from the start of the
    // buffer and the end pointer it returned.
    return {hex, end};
}
