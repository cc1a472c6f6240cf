#pragma once
// The lock of the global configuration, apart from the container, so that code that only
// takes the lock does not pull in every record class.

// The configuration lock. Re-entrant; a CfgLeave without its CfgEnter in the same thread raises
// "Unexpected CfgLeave!" and leaves the lock alone.
void CfgEnter();
void CfgLeave();

class TCfgLock {
public:
    TCfgLock() { CfgEnter(); }
    ~TCfgLock() { CfgLeave(); }
    TCfgLock(const TCfgLock&) = delete;
    TCfgLock& operator=(const TCfgLock&) = delete;
};
