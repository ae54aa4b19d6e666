// SPDX-License-Identifier: Apache-2.0
/* The print spooler of this system: open a printer, start a document, write
 * it, end it. A printer name "file:PATH" sends the document to the file PATH;
 * any other name is a CUPS destination.
 *
 * Every call returns 1 on success and 0 on failure. */
#ifndef ZEDRON_SPOOLER_H
#define ZEDRON_SPOOLER_H

#include <stdint.h>

#ifdef _WIN32
/* On Windows the spooler is the system's, and these calls are internal. */
#define SPOOLER_API
#else
#define SPOOLER_API __attribute__((visibility("default")))
#endif

#ifdef __cplusplus
extern "C" {
#endif

typedef struct SpoolerPrinter SpoolerPrinter;

/* The system's handle of an open file that a document's bytes may be taken
 * from (SpoolerWriteFromFile): a file descriptor on Linux. */
typedef intptr_t SpoolerFileHandle;

/* The description of a document (level 1). */
typedef struct SpoolerDocInfo {
  const char* document_name; /* may be null: a document without a name */
  const char* output_file;   /* non-empty: the document goes to this file instead */
  const char* datatype;      /* "RAW", or a format of the form type/subtype */
  const char* source_name;   /* may be null: the file the document comes from, which
                                titles a document without a name */
} SpoolerDocInfo;

/* Opens the printer NAME into *PRINTER. */
SPOOLER_API int SpoolerOpenPrinter(const char* name, SpoolerPrinter** printer);
/* Starts a document; only LEVEL 1 is known. */
SPOOLER_API int SpoolerStartDocument(SpoolerPrinter* printer, int level,
                                     const SpoolerDocInfo* info);
/* Starts a page; sends no bytes. */
SPOOLER_API int SpoolerStartPage(SpoolerPrinter* printer);
/* Writes COUNT bytes; succeeds only when all were accepted, and then sets *WRITTEN. */
SPOOLER_API int SpoolerWrite(SpoolerPrinter* printer, const void* bytes, uint32_t count,
                             uint32_t* written);
/* Whether the open document takes bytes straight from a file
 * (SpoolerWriteFromFile): 1 when it does, 0 when it takes them only from
 * memory (SpoolerWrite). */
SPOOLER_API int SpoolerCanWriteFromFile(SpoolerPrinter* printer);
/* Why SpoolerWriteFromFile failed. */
#define SPOOLER_READ_FAILED 1  /* the file ended early, or reading it failed */
#define SPOOLER_WRITE_FAILED 2 /* the printer refused the bytes, or takes none from a file */
/* Writes COUNT bytes taken from the file FILE at OFFSET, as one write of those
 * bytes, without passing them through the caller's memory. Returns 1 when
 * all were written; 0 otherwise, with SPOOLER_READ_FAILED or
 * SPOOLER_WRITE_FAILED in *FAILURE. */
SPOOLER_API int SpoolerWriteFromFile(SpoolerPrinter* printer, SpoolerFileHandle file,
                                     int64_t offset, uint32_t count, int* failure);
/* Writes out the bytes of the open document that the printer holds back (a
 * printer that writes to a file gathers them into large writes), so that a
 * refusal of them is told now. Returns 1, or 0 when the printer refuses. */
SPOOLER_API int SpoolerFlush(SpoolerPrinter* printer);
/* Ends a page; sends no bytes. */
SPOOLER_API int SpoolerEndPage(SpoolerPrinter* printer);
/* Completes the document: the print system has it whole (for CUPS: queued). */
SPOOLER_API int SpoolerEndDocument(SpoolerPrinter* printer);
/* Abandons the document: a print job that was started is cancelled. When a
 * signal ended the send, a report line says that the send to the printer
 * NAME (or to the output file PATH) was interrupted. */
SPOOLER_API int SpoolerAbortDocument(SpoolerPrinter* printer);
/* Closes the printer; a document still open is abandoned first. */
SPOOLER_API int SpoolerClosePrinter(SpoolerPrinter* printer);

/* Interrupts. Once a program has called SpoolerCatchInterrupts, SIGINT,
 * SIGTERM and SIGHUP from the opening of a printer until its document is
 * ended or the printer closed end the send the normal way: the write or read
 * under way fails, also one blocked on a slow reader or server, every later
 * one fails at once, and the document is abandoned. Outside that time the
 * signals keep their earlier handling. */
SPOOLER_API void SpoolerCatchInterrupts(void);
/* Returns 1 when one of those signals has come, else 0. */
SPOOLER_API int SpoolerInterrupted(void);

/* Failure reports on standard error, one line each. A failure that ends the
 * job and comes from a file that cannot be opened, read, written or deleted
 * is told as "PROGRAM: PATH: REASON" before the system's message.
 *
 * Names the program for every report, once at start; PREFIX (may be null)
 * goes before every line, as "DEBUG: " does for a CUPS filter. */
SPOOLER_API void SpoolerSetReporter(const char* program, const char* prefix);
/* Writes one line: the prefix, "PROGRAM: " and DETAIL, a preformatted text
 * such as a print server's reason. */
SPOOLER_API void SpoolerReport(const char* detail);
/* Writes one line "PROGRAM: PATH: REASON", REASON being the system's text for
 * the error number ERROR; nothing for EINTR once a signal has ended the send
 * (the abandoned document is reported instead). */
SPOOLER_API void SpoolerReportFile(const char* path, int error);

/* The jobs that a print system queued, told by the front end, not by the
 * library: a printer calls SpoolerNoteJob when its document became job JOB
 * on DESTINATION (a CUPS queue), and the front end's NOTICE, set once at
 * start, tells the user (zedron prints "request id is QUEUE-JOB (1
 * file(s))", as lp does). Without a notice the job is told to nobody. */
SPOOLER_API void SpoolerSetJobNotice(void (*notice)(const char* destination, int job));
SPOOLER_API void SpoolerNoteJob(const char* destination, int job);

#ifdef __cplusplus
}
#endif

#endif /* ZEDRON_SPOOLER_H */
