// SPDX-License-Identifier: Apache-2.0
// The CUPS printer lives in a module of its own, zedron-printers/cups.so in
// the folder of the library that opens printers, and is loaded when the
// first CUPS destination is opened: a job that goes to a file never loads
// libcups and the two dozen libraries it pulls in.
#pragma once

#include "platform/printer.h"

// The module's path below the folder of the file that holds this code.
inline constexpr char kCupsModuleName[] = "zedron-printers/cups.so";
// The name of the module's one entry, a call that returns its printer kind.
inline constexpr char kCupsModuleEntry[] = "ZedronCupsPrinterKind";

// The CUPS printer kind, its module loaded on the first call and kept for
// the life of the process. Returns null, after reporting why, when the
// module cannot be loaded.
const PrinterKind* CupsPrinterKind();
