/* The print spooler of this system: open a printer, start a document, write
 * it, end it. A printer name "file:PATH" sends the document to the file PATH;
 * any other name is a CUPS destination.
 *
 * Every call returns 1 on success and 0 on failure. */
#ifndef ZEDRON_SPOOLER_H
#define ZEDRON_SPOOLER_H

#include <stdint.h>

#define SPOOLER_API __attribute__((visibility("default")))

#ifdef __cplusplus
extern "C" {
#endif

typedef struct SpoolerPrinter SpoolerPrinter;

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
#define SPOOLER_READ_FAILED 1  /* fewer than COUNT bytes could be read from the file */
#define SPOOLER_WRITE_FAILED 2 /* the printer refused the bytes, or takes none from a file */
/* Writes COUNT bytes taken from the file FD at OFFSET, as one write of those
 * bytes, without passing them through the caller's memory. Returns 1 when
 * all were written; 0 otherwise, with SPOOLER_READ_FAILED or
 * SPOOLER_WRITE_FAILED in *FAILURE. */
SPOOLER_API int SpoolerWriteFromFile(SpoolerPrinter* printer, int fd, int64_t offset,
                                     uint32_t count, int* failure);
/* Ends a page; sends no bytes. */
SPOOLER_API int SpoolerEndPage(SpoolerPrinter* printer);
/* Completes the document: the print system has it whole (for CUPS: queued). */
SPOOLER_API int SpoolerEndDocument(SpoolerPrinter* printer);
/* Abandons the document: a print job that was started is cancelled. */
SPOOLER_API int SpoolerAbortDocument(SpoolerPrinter* printer);
/* Closes the printer; a document still open is abandoned first. */
SPOOLER_API int SpoolerClosePrinter(SpoolerPrinter* printer);

#ifdef __cplusplus
}
#endif

#endif /* ZEDRON_SPOOLER_H */
