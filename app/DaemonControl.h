#pragma once
// The TCP/IP daemon as the System menu and the flag files switch it (whether it runs:
// DaemonRunning of engine/Mailer.h).

// Stops the daemon when it runs, starts it otherwise, and has every window rebuild its tabs and
// line menus. askFirst (a window's command): the user confirms the shutdown first. False when
// the user kept it running or it could not start (its log says why).
bool ToggleDaemon(bool askFirst);
