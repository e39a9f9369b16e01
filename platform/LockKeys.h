#pragma once

// The states of the Caps, Num and Scroll Lock keys, as far as the windowing system tells them.
struct LockKeyStates {
    bool known = false;  // false where the platform gives no lock state
    bool caps = false;
    bool num = false;
    bool scroll = false;
};

LockKeyStates QueryLockKeyStates();
