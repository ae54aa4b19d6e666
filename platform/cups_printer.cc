#include "platform/cups_printer.h"

// Placeholder until the CUPS printer lands: no destination can be opened.
CupsPrinter* OpenCupsPrinter(const char*) { return nullptr; }
int StartCupsDocument(CupsPrinter*, const char*, const char*) { return 0; }
int WriteCupsDocument(CupsPrinter*, const void*, uint32_t) { return 0; }
int EndCupsDocument(CupsPrinter*) { return 0; }
void AbortCupsDocument(CupsPrinter*) {}
void CloseCupsPrinter(CupsPrinter*) {}
