// SPDX-License-Identifier: Apache-2.0
// The typical job of the README, built with the spool-file builder: a prefix
// that begins with ESC '%'; the job header c, t = 0, s = 1, o = 2, d, u = 0,
// v, F, K, L; a first page with all seven page settings, three h records and
// an f; a second page that changes only a, with two h records and an f; the
// end-of-job marker; a trailer. Two copies, forward collated.
//
// make_example writes it to examples/typical.spl; the program tests send it
// and compare what the printer receives byte for byte.
#pragma once

#include "testing/spool_builder.h"

struct TypicalJob {
  Bytes spool;         // the whole spool file
  Bytes prefix;        // the bytes before the job-start marker
  Bytes page_data[2];  // each page's h records and its f, as they stand
  Bytes trailer;       // the bytes after the end-of-job marker
  PageSettingValues first_page;
  uint16_t second_page_a = 0;
};

inline TypicalJob MakeTypicalJob() {
  TypicalJob job;
  job.first_page = {9, 4800, 6600, 21, 130, 1, 2};
  job.second_page_a = 4900;

  SpoolBuilder builder;
  builder.Prefix("TYPICAL JOB PREFIX\r\n");
  size_t prefix_end = builder.bytes.size();
  builder.JobStart()
      .Byte('c', 2)
      .Word('t', 0)
      .Word('s', 1)
      .Byte('o', 2)
      .Byte('d', 3)
      .Byte('u', 0)
      .Byte('v', 4)
      .Byte('F', 5)
      .Byte('K', 6)
      .Byte('L', 7)
      .PageSettings(job.first_page);
  size_t first_start = builder.bytes.size();
  builder.Data('h', 24).Data('h', 16).Data('h', 8).End();
  size_t first_end = builder.bytes.size();
  builder.Word('a', job.second_page_a);
  size_t second_start = builder.bytes.size();
  builder.Data('h', 12).Data('h', 20).End();
  size_t second_end = builder.bytes.size();
  builder.EndOfJob();
  size_t trailer_start = builder.bytes.size();
  builder.Raw("TYPICAL JOB TRAILER\r\n");

  const Bytes& bytes = builder.bytes;
  job.spool = bytes;
  job.prefix.assign(bytes.begin(), bytes.begin() + prefix_end);
  job.page_data[0].assign(bytes.begin() + first_start, bytes.begin() + first_end);
  job.page_data[1].assign(bytes.begin() + second_start, bytes.begin() + second_end);
  job.trailer.assign(bytes.begin() + trailer_start, bytes.end());
  return job;
}
