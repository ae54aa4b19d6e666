// SPDX-License-Identifier: Apache-2.0
// The signals that end a send (SIGINT, SIGTERM, SIGHUP): once the program
// asks for it (SpoolerCatchInterrupts), they are caught from the opening of
// a printer until its document is ended, and the handler only sets one flag,
// which SpoolerInterrupted reads. The handler is installed without
// SA_RESTART, so that a write blocked on a FIFO, a device or a socket returns
// with EINTR, and every retry loop gives up when the flag is set.
//
// Code that may be linked into a library other than libspooler.so (the file
// helpers, the spool file) reads the flag through SpoolerInterrupted, so that
// the process has one flag.
#pragma once

// Catches the signals, when the program asked for it, until
// ReleaseInterrupts. Opening a second printer while they are caught changes
// nothing.
void CatchInterrupts();
// Gives the signals back their earlier handling. The flag stays as it is.
void ReleaseInterrupts();
