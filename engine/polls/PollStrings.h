/*
 * Numbers of string-table items that PollsFeed.cpp passes to LngStr and FormatLng; each must stay
 * equal to the number of its item in the table.
 */
#pragma once
// The string-table items of the polls view's texts.
#include <cstdint>

constexpr int32_t LngPollKindOutb = 156;
constexpr int32_t LngPollKindManual = 157;
constexpr int32_t LngPollKindCron = 158;
constexpr int32_t LngPollOwnerNone = 159;
constexpr int32_t LngPollOwnerExtApp = 160;
constexpr int32_t LngPollOwnerDaemon = 161;
constexpr int32_t LngPollStateIdle = 162;
constexpr int32_t LngPollStateExternal = 163;
constexpr int32_t LngPollStateDialing = 164;
constexpr int32_t LngPollStateRinging = 165;
constexpr int32_t LngPollStateConnect = 166;
constexpr int32_t LngPollStateHandshake = 167;
constexpr int32_t LngPollStateEmsi = 168;
constexpr int32_t LngPollStateWazoo = 169;
constexpr int32_t LngPollStateUnknown = 170;
constexpr int32_t LngNodeNotListed = 179;
// PollInformation uses this item, with the address alone, when the node has no location; otherwise
// the next one takes name and address.
constexpr int32_t LngInfoStation = 198;
constexpr int32_t LngInfoStationName = 199;
constexpr int32_t LngInfoSysop = 200;
constexpr int32_t LngInfoKindOutb = 201;
constexpr int32_t LngInfoKindCron = 202;
constexpr int32_t LngInfoKindManual = 203;
constexpr int32_t LngPollStatePause = 451;
