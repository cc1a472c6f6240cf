#pragma once
// The numbers of the messages to the main thread's windows.

#include <cstdint>

constexpr uint32_t WM_CLOSE = 16;
constexpr uint32_t WM_TIMECHANGE = 30;
constexpr uint32_t WM_TIMER = 275;
constexpr uint32_t WM_RESOLVE_DONE = 5128; // + resolver slot 0..31
constexpr uint32_t WM_REBUILD_TABS = 5162;
constexpr uint32_t WM_UPDATE_VIEWS = 5164;
constexpr uint32_t WM_UPDATE_LAMPS = 5166;
constexpr uint32_t WM_TERM_OUTPUT = 5167;
constexpr uint32_t WM_POLLS_LOG_LINE = 5168;
constexpr uint32_t WM_CLEAR_TERMINALS = 5169;
constexpr uint32_t WM_TAB_CHANGE = 5170;
constexpr uint32_t WM_LINE_ENDED = 5171;
constexpr uint32_t WM_REBUILD_LINE_MENUS = 5172;
constexpr uint32_t WM_COMPILE_NODELIST = 5174;
constexpr uint32_t WM_OUTBOUND_CHANGED = 5175;
// Posted by the nodelist compile thread to its progress window until the window acknowledges it.
constexpr uint32_t WM_COMPILE_DONE = 5178;
constexpr uint32_t WM_IMPORT_PASSWORDS = 5181;
constexpr uint32_t WM_ACTIVATE_INSTANCE = 5182;
constexpr uint32_t WM_IMPORT_DIALUP_OVERRIDES = 5184;
constexpr uint32_t WM_IMPORT_IP_OVERRIDES = 5185;
constexpr uint32_t WM_REVALIDATE_POLLS = 5186;
// Posted by a reload of mailer.ini (never at start-up).
constexpr uint32_t WM_SET_COLORS = 5200;
constexpr uint32_t WM_SET_LANGUAGE = 5201; // WParam: the new language
constexpr uint32_t WM_BADWAZOO_CHANGED = 5203;
constexpr uint32_t WM_SET_TIMEOUT_KEY = 5204; // WParam: the new UseSpace, 0 or 1
constexpr uint32_t WM_IP_INCOMING = 5260;
constexpr uint32_t WM_DAEMON_LOG_LINE = 5261;
constexpr uint32_t WM_IP_CONNECT_DONE = 5262;
