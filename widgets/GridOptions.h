#pragma once
// The options of the program's grids: the platform grid's fifteen and three of the program's own,
// each bit at the position of its member.

#include <cstdint>

enum class TxGridOption : uint32_t {
    goFixedVertLine,
    goFixedHorzLine,
    goVertLine,
    goHorzLine,
    goRangeSelect,
    goDrawFocusSelected,
    goRowSizing,
    goColSizing,
    goRowMoving,
    goColMoving,
    goEditing,
    goTabs,
    goRowSelect,
    goAlwaysShowEditor,
    goThumbTracking,
    // The table has a fixed set of rows: no row commands, no trailing rows dropped.
    goFixedNumCols,
    // Column 0 holds the row numbers, kept up to date by the row commands.
    goDigitalRows,
    // The selection stays highlighted while the grid is not the active control.
    goSelectedInactive,
};

// A set of TxGridOption, bit n for member n.
using TxGridOptions = uint32_t;

constexpr TxGridOptions GridOptionBit(TxGridOption option) {
    return TxGridOptions(1) << static_cast<uint32_t>(option);
}

// The lines and the range selection.
constexpr TxGridOptions DefaultGridOptions = 31;

constexpr bool HasGridOption(TxGridOptions options, TxGridOption option) {
    return (options & GridOptionBit(option)) != 0;
}

// The state a cell is drawn in.
struct TxGridDrawState {
    bool Fixed = false;
    bool Selected = false;
    bool Focused = false;
};
