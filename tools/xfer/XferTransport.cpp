#include "tools/xfer/XferTransport.h"

#include "lines/DescriptorPort.h"
#include "lines/SerialPort.h"

namespace {

std::unique_ptr<TPort> OpenTty(const TXferOptions& o, std::string& error) {
    plat::SerialLineSettings line;
    if (o.Speed > 0) line.Speed = static_cast<int32_t>(o.Speed);
    return OpenSerialPort(o.TtyPath, line, o.IgnoreCarrier, error);
}

} // namespace

std::unique_ptr<TPort> OpenXferPort(const TXferOptions& o, std::string& error) {
    if (o.Niagara) {
        error = "--niagara is not built yet";
        return nullptr;
    }
    switch (o.Transport) {
    case TXferTransport::Stdio:
        return std::make_unique<TDescriptorPort>(0, 1);
    case TXferTransport::Tty:
        return OpenTty(o, error);
    default:
        error = "--connect and --listen are not built yet";
        return nullptr;
    }
}
