/*
 * Each byte first passes the sync and escape handling, then the state machine, which collects
 * length, ack, sequence and data with CRC. A full run of sync bytes restarts at the length from
 * any state, so the parser recovers after damage.
 */
#include "lines/NiagaraParser.h"

#include <string>

#include "core/base/xBase.h"
#include "core/io/Crc.h"
#include "core/text/NumUtil.h"

void TNiagaraParser::LogBlock(const char* what) {
    log_.Add(std::string(what) + HexStr2(seq_) + "??");
}

TNiagaraParsed TNiagaraParser::Feed(uint8_t b) {
    if (b == NiagaraSyncByte) {
        if (++syncCount_ < NiagaraSyncCount) return TNiagaraParsed::Nothing;
        syncCount_ = 0;
        if (state_ == TState::DataAndCrc) LogBlock("Block data unexpected end, seq byte = ");
        state_ = TState::Length;
        return TNiagaraParsed::Nothing;
    }
    // A sync run too short to open a block marks this byte as escaped; it is restored before the
    // CRC sees it.
    if (syncCount_ > 0) {
        syncCount_ = 0;
        b ^= NiagaraEscapeXor;
    }
    switch (state_) {
    case TState::Hunting:
        return TNiagaraParsed::Nothing;
    case TState::Length:
        length_ = b;
        crc_ = UpdateCrc32(b, 0xFFFFFFFF);
        state_ = TState::Ack;
        return TNiagaraParsed::Nothing;
    case TState::Ack:
        ack_ = b;
        crc_ = UpdateCrc32(b, crc_);
        state_ = TState::Sequence;
        return TNiagaraParsed::Nothing;
    case TState::Sequence:
        seq_ = b;
        crc_ = UpdateCrc32(b, crc_);
        got_ = 0;
        state_ = TState::DataAndCrc;
        return TNiagaraParsed::Nothing;
    case TState::DataAndCrc:
        block_[got_++] = b;
        crc_ = UpdateCrc32(b, crc_);
        // Counts data and CRC together, so an empty block ends after its CRC alone.
        if (got_ < length_ + NiagaraCrcSize) return TNiagaraParsed::Nothing;
        state_ = TState::Hunting;
        // Running the CRC over its own stored bytes leaves a fixed residue when nothing was
        // damaged.
        if (crc_ == NiagaraCrcResidue) return TNiagaraParsed::GoodBlock;
        LogBlock("Block data CRC error, seq byte = ");
        return TNiagaraParsed::BadBlock;
    }
    GlobalFail("Niagara State ??");
}
