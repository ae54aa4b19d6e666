// SPDX-License-Identifier: Apache-2.0
// zedron-inspect: shows what a spool file holds and what a send would make
// of it, read with the send's own code; see zedron-inspect(1).
//
//   zedron-inspect [--json] [--records | --stream | --pages] FILE
//   zedron-inspect --legend
//
// Exit status: 0 when the file was read and shown, 1 when it cannot be read
// or is damaged in a way that stops the send (a stream: cut short before its
// end-of-job marker), 2 on a usage error.
#include <locale.h>
#include <stdio.h>
#include <string.h>

#include <new>

#include "inspect/inspect_job.h"
#include "inspect/inspect_show.h"
#include "inspect/letter_legend.h"
#include "stream/command_record.h"

namespace {

constexpr int kExitShown = 0;
constexpr int kExitFailed = 1;
constexpr int kExitUsage = 2;

constexpr char kUsage[] =
    "Usage: zedron-inspect [--json] [--records | --stream | --pages] FILE\n"
    "Shows what the spool file FILE holds and what sending it would do.\n"
    "\n"
    "  (no option)  the sections, the job settings, the page order, the first and\n"
    "               last pages, the bytes the printer would receive, the outcome\n"
    "  --pages      the same, with every page\n"
    "  --records    every record of the body in file order\n"
    "  --stream     FILE is a stream as a printer received it: its header, its\n"
    "               groups of pages and the records between them\n"
    "  --json       the same as JSON (--records: one object per line)\n"
    "  --legend     what each letter of a job means (no FILE)\n"
    "  --help       this text\n"
    "  --version    the version\n"
    "\n"
    "Exit status: 0 shown, 1 the file cannot be read or the send would fail,\n"
    "2 usage error. See zedron-inspect(1).\n";

struct Arguments {
  ShowOptions show;
  bool records = false;
  bool stream = false;
  const char* path = nullptr;
};

// Reads the command line. Returns 1, or 0 on a usage error.
int ReadArguments(int argc, char** argv, Arguments* arguments) {
  bool options_end = false;
  for (int i = 1; i < argc; i++) {
    const char* argument = argv[i];
    if (!options_end && argument[0] == '-' && argument[1] != '\0') {
      if (strcmp(argument, "--") == 0) {
        options_end = true;
      } else if (strcmp(argument, "--json") == 0) {
        arguments->show.json = true;
      } else if (strcmp(argument, "--records") == 0) {
        arguments->records = true;
      } else if (strcmp(argument, "--stream") == 0) {
        arguments->stream = true;
      } else if (strcmp(argument, "--pages") == 0) {
        arguments->show.all_pages = true;
      } else {
        fprintf(stderr, "zedron-inspect: unknown option %s\n", argument);
        return 0;
      }
      continue;
    }
    if (arguments->path != nullptr) {
      fprintf(stderr, "zedron-inspect: one file at a time\n");
      return 0;
    }
    arguments->path = argument;
  }
  int listings = (arguments->records ? 1 : 0) + (arguments->stream ? 1 : 0) +
                 (arguments->show.all_pages ? 1 : 0);
  if (listings > 1) {
    fprintf(stderr, "zedron-inspect: --records, --stream and --pages exclude each other\n");
    return 0;
  }
  if (arguments->path == nullptr) {
    fprintf(stderr, "zedron-inspect: no file given\n");
    return 0;
  }
  return 1;
}

// The inspection is large (two page tables): one for the process.
JobInspection g_inspection;

// Notes, in the bool at CONTEXT, a group record (C), which only the send
// writes: what a printer received rather than a spool file.
void NoteGroupRecord(void* context, SpoolFile*, const SeenHead& seen) {
  if (!seen.page_data && seen.got == kRecordHeadSize && seen.head[0] == kEscape &&
      seen.head[3] == letter::C) {
    *static_cast<bool*>(context) = true;
  }
}

}  // namespace

int main(int argc, char** argv) {
  setlocale(LC_ALL, "");
  if (argc == 2 && strcmp(argv[1], "--help") == 0) {
    fputs(kUsage, stdout);
    return kExitShown;
  }
  if (argc == 2 && strcmp(argv[1], "--legend") == 0) {
    PrintLetterLegend(stdout);
    return kExitShown;
  }
  if (argc == 2 && strcmp(argv[1], "--version") == 0) {
    printf("zedron-inspect %s\n", ZEDRON_VERSION);
    return kExitShown;
  }
  Arguments arguments;
  if (!ReadArguments(argc, argv, &arguments)) {
    fprintf(stderr, "Try 'zedron-inspect --help'.\n");
    return kExitUsage;
  }

  if (!arguments.records && !arguments.stream) {
    bool grouped = false;
    HeadListener groups;
    groups.heard = NoteGroupRecord;
    groups.context = &grouped;
    int sent = InspectJob(arguments.path, &groups, &g_inspection);
    ShowSummary(arguments.path, g_inspection, arguments.show, stdout);
    if (grouped) {
      fprintf(stderr,
              "zedron-inspect: %s: its pages stand in groups (C ... D): this looks like a stream "
              "a printer received, not a spool file; zedron-inspect --stream reads it\n",
              arguments.path);
    }
    return sent ? kExitShown : kExitFailed;
  }

  Listing listing;
  listing.options = &arguments.show;
  listing.out = stdout;
  listing.inspection = &g_inspection;
  listing.stream = arguments.stream;
  HeadListener listener;
  if (!StartListing(&listing, &listener)) {
    fprintf(stderr, "zedron-inspect: not enough memory\n");
    return kExitFailed;
  }
  int sent = InspectJob(arguments.path, &listener, &g_inspection);
  int ended = EndListing(&listing);
  if (listing.no_groups) {
    fprintf(stderr,
            "zedron-inspect: %s: its pages stand in no group (C ... D): this looks like a spool "
            "file, not a stream a printer received; inspect it without --stream\n",
            arguments.path);
  }
  if (arguments.stream) return ended ? kExitShown : kExitFailed;
  return sent ? kExitShown : kExitFailed;
}
