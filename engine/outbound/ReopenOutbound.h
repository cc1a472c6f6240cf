#pragma once
// A new outbound root or default zone in mailer.ini takes effect while the program runs.

// When [Paths] Outbound or [Main] DefaultZone no longer match the process's outbound, a new one
// is made on them and becomes Outbound(); the old one is kept, not freed (a session may still
// work in it or hold its busy flags), until DoneOutbound. True when it was replaced.
bool ReopenOutbound();
