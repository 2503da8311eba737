#pragma once
// The account-server benchmarks' device: signed in as the owner "chu" to a loopback server, with
// nothing unsent, and signed out again afterwards.

#include <string>

// Points the cloud engine at address and signs it in as the owner (token in a memory secret store).
void signInBenchOwner(const std::string& address);

// Undoes signInBenchOwner: the engine reset, requests cancelled, secret store and run loop removed.
void signOutBenchOwner();
