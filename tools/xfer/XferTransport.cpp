#include "tools/xfer/XferTransport.h"

#include "lines/DescriptorPort.h"
#include "lines/NiagaraPort.h"
#include "lines/SerialPort.h"

namespace {

std::unique_ptr<TSerialPort> OpenTty(const TXferOptions& o, std::string& error) {
    plat::SerialLineSettings line;
    if (o.Speed > 0) line.Speed = static_cast<int32_t>(o.Speed);
    return OpenSerialPort(o.TtyPath, line, o.IgnoreCarrier, error);
}

std::unique_ptr<TPort> WithLinkLayer(const TXferOptions& o, std::unique_ptr<TDevicePort> device) {
    if (!device || !o.Niagara) return device;
    return CreateNiagaraPort(std::move(device), o.Caller.value_or(false));
}

} // namespace

std::unique_ptr<TPort> OpenXferPort(const TXferOptions& o, std::string& error) {
    switch (o.Transport) {
    case TXferTransport::Stdio:
        return WithLinkLayer(o, std::make_unique<TDescriptorPort>(0, 1));
    case TXferTransport::Tty:
        return WithLinkLayer(o, OpenTty(o, error));
    default:
        error = "--connect and --listen are not built yet";
        return nullptr;
    }
}
