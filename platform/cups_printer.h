// A CUPS destination as a printer: one print job per document, streamed to
// the server as it is written.
#pragma once

#include <cstdint>

struct CupsPrinter;

// Opens DESTINATION on the configured server. Returns null when the
// destination is unknown or the server cannot be reached.
CupsPrinter* OpenCupsPrinter(const char* destination);
// Creates a job titled TITLE for a document of DATATYPE and starts its
// document. Returns 1, or 0 when the datatype is unknown or the server refuses.
int StartCupsDocument(CupsPrinter* printer, const char* title, const char* datatype);
// Streams COUNT bytes of the document. Returns 1, or 0 when the server refuses.
int WriteCupsDocument(CupsPrinter* printer, const void* bytes, uint32_t count);
// Finishes the document. Returns 1 when the server has it and the job is queued.
int EndCupsDocument(CupsPrinter* printer);
// Cancels a started job, so that nothing of it prints.
void AbortCupsDocument(CupsPrinter* printer);
// Releases the printer; a job still open is cancelled first.
void CloseCupsPrinter(CupsPrinter* printer);
