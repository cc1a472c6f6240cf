/*
 * Gives names to the numbers of string-table items. The numbers have gaps (151 is followed by
 * 153), so a new name needs the number of its own item, not simply the next one. A changed value
 * makes its users ask for another item.
 */
#pragma once
// The string-table items of the main window's views and commands.
#include <cstdint>

constexpr int32_t LngVersionFmt = 100;
constexpr int32_t LngDaemonProduct = 101;
constexpr int32_t LngTabPolls = 149;
constexpr int32_t LngTabDaemon = 150;
constexpr int32_t LngXferInit = 151;
constexpr int32_t LngXferEnd = 153;
constexpr int32_t LngXferIdle = 154;
constexpr int32_t LngXferWait = 155;
constexpr int32_t LngTitlePollManager = 171;
constexpr int32_t LngTitleDaemon = 172;
constexpr int32_t LngMainWindowName = 173;
constexpr int32_t LngSessionRowTitles = 176;
constexpr int32_t LngPollNodesCaption = 180;
constexpr int32_t LngAskCompileNodelist = 183;
constexpr int32_t LngPollOwnedByOwner = 186;
constexpr int32_t LngPollInfoCaption = 204;
constexpr int32_t LngCreateFileFlagCaption = 246;
constexpr int32_t LngTabOutbound = 438;
constexpr int32_t LngTitleOutboundManager = 439;
