#pragma once
// A new outbound root or default zone in mailer.ini takes effect while the program runs.

// When [Paths] Outbound or [Main] DefaultZone no longer match the process's outbound, a new one
// is made on them and becomes Outbound(), taking over the busy flags the old one holds (their
// sessions release them through Outbound()); the old one is kept, not freed (a thread may still
// be inside it), until DoneOutbound. True when it was replaced.
bool ReopenOutbound();
