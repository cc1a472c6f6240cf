#pragma once
// The refresh cache's places of the main window: one text slot per label the refresh sets and
// one enable or visibility bit per control.

enum TLabelSlot {
    SlotStatus,
    SlotTimeout,
    SlotSndFile,
    SlotSndSize,
    SlotSndCps,
    SlotSndTime,
    SlotRcvFile,
    SlotRcvSize,
    SlotRcvCps,
    SlotRcvTime,
    SlotOnline,
    SlotPorts,
    LabelSlots
};

// Visibility bits.
enum TShownBit {
    BitTimeoutBox,
    BitLamps,
    BitSndSize,
    BitSndBar,
    BitSndCps,
    BitSndTot,
    BitRcvSize,
    BitRcvBar,
    BitRcvCps,
    BitRcvTot
};

// Enable bits: menu items, their buttons and popup items each have their own.
enum TEnabledBit {
    BitSkip,
    BitRefuse,
    BitAnswer,
    BitSkipMenu,
    BitRefuseMenu,
    BitAnswerMenu,
    BitKillBwz,
    BitClose,
    BitAbort,
    BitAbortButton,
    BitResetTimeout,
    BitIncTimeout,
    BitResetTimeoutButton,
    BitIncTimeoutButton,
    // Pause, info, reset, delete, then delete all: menu, popup, button.
    BitPollMenu,
    BitPollPopup = BitPollMenu + 5,
    BitPollButton = BitPollPopup + 5,
    BitMasterCreate = BitPollButton + 5,
    BitMasterChange,
    BitMasterRemove,
    BitSendMdmCmds,
    EnabledBits
};
static_assert(EnabledBits <= 64);
