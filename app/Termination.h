#pragma once
// A termination signal (SIGTERM, SIGINT, SIGHUP) ends the program through its shutdown, also
// while a question is open: the question is answered as cancelled, nobody is asked anything from
// then on, and the main window is closed (or never entered when start-up is still running).

class TQtUiServices;

// Watches the signal descriptor from the main thread's event loop; the services must outlive it.
void WatchTerminationSignals(TQtUiServices& ui);
// What a signal does; also called by tests.
void OnTerminationRequest(TQtUiServices& ui);
bool TerminationRequested();
void ResetTerminationRequest();
