// SPDX-License-Identifier: Apache-2.0
// The files that tests set up around the program: FIFOs, links, device
// nodes, locks, modes, and texts in another character set.
#pragma once

#include <string>

// Makes a FIFO at PATH. Returns 1, or 0 when it cannot.
int MakeFifo(const std::string& path);
// Opens the FIFO PATH for reading, without waiting for a writer, and never
// reads it. Returns the descriptor, or -1; CloseReader gives it back.
int OpenIdleReader(const std::string& path);
void CloseReader(int reader);
// How many bytes wait in the FIFO open as READER, or -1.
int QueuedBytes(int reader);
// Makes a symbolic link at PATH that points at TARGET. Returns 1, or 0.
int MakeLink(const std::string& target, const std::string& path);
// Makes a device node at PATH for the null device. Returns 1, or 0 where the
// system does not let the test make one.
int MakeNullDevice(const std::string& path);
// Sets the permission bits of PATH to MODE. Returns 1, or 0.
int SetMode(const std::string& path, unsigned mode);
// Whether this process can read PATH.
bool CanRead(const std::string& path);
// Deletes PATH (a file, a link or a FIFO). Returns 1, or 0.
int Remove(const std::string& path);
// Creates or truncates PATH and gives it SIZE bytes, a sparse hole that
// uses no disk space. Returns 1, or 0.
int MakeSparseFile(const std::string& path, long long size);
// Takes an exclusive lock on PATH as another process would. Returns the
// holding descriptor, or -1; ReleaseLock gives it back.
int HoldLock(const std::string& path);
void ReleaseLock(int holder);
// TEXT converted from the character set FROM to TO; empty when it cannot be.
std::string ConvertText(const std::string& text, const char* from, const char* to);
// TEXT converted from code page 932 to CODESET; empty when it cannot be.
std::string ConvertCp932(const std::string& text, const char* codeset);
