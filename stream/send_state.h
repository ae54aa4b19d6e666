// SPDX-License-Identifier: Apache-2.0
// What one send reads, fills and reports through, in one record that the
// reading and writing operations are given: the job settings, the page
// table, the block buffer slot, and everything that observes the send (its
// progress line, the pages as they go out, the record heads as they are
// read, the format failures, the failure reports). Two sends with records
// of their own share nothing, so they may run at the same time on two
// threads.
//
// zedron, the CUPS filter and KVR_DllCall send with the one process-wide
// record, g_send_state, so that what carries from one job to the next within
// a process (F, K, L, the G value and the text buffers) still does; a
// printer-application job sends with a record of its own, fresh for it.
#pragma once

#include <cstdint>

#include "stream/format_failure.h"
#include "stream/job_settings.h"
#include "stream/page_table.h"
#include "stream/record_reader.h"

struct SendProgress;

// The one slot that holds the block buffer of a strict copy while it runs.
// A strict copy that stops on a failure leaves its buffer here, and closing
// the job releases it (sender/block_buffer.h).
struct BlockBuffer {
  uint8_t* block = nullptr;
};

// What the sender's caller learns of the pages: when set, PAGES_CHOSEN is
// called once the request is weighed with the count of pages that a
// rebuilt job will send (sheets times copies; not called for a job passed
// through), and PAGE_SENT once a page has been sent whole, with the page's
// number in the page table counted from 1, again for each copy of it.
struct SendWatch {
  void (*pages_chosen)(void* context, uint32_t pages) = nullptr;
  void (*page_sent)(void* context, uint32_t number) = nullptr;
  void* context = nullptr;
};

// Where the failure reports made during the send also go, besides standard
// error: NOTE gets each report's detail (platform/failure_report.h), such as
// a server that shows the reason of a failed job in the job's message.
struct FailureReportSink {
  void (*note)(void* context, const char* detail) = nullptr;
  void* context = nullptr;
};

struct SendState {
  JobSettings settings;
  PageTable pages;
  BlockBuffer block_buffer;
  // The progress line (sender/send_progress.h), or null for none.
  SendProgress* progress = nullptr;
  SendWatch send_watch;
  RecordVisitor visitor;
  FormatFailureWatch failure_watch;
  FailureReportSink report_sink;
};

// The process-wide send state of zedron, the CUPS filter and KVR_DllCall.
extern SendState g_send_state;
