// SPDX-License-Identifier: Apache-2.0
// The server's state file, which PAPPL writes and reads: lines of
// "Name value" for the system, and for each printer a block
//
//   <Printer id="1" name="office" did="" uri="socket://..." driver="zedron">
//   ...
//   Job id="3" name="job01.spl" username="root" format="..." filename="..."
//       state="5" ...          (one line; state is IPP's job-state)
//   </Printer>
//
// PAPPL writes the file in place and reports success even when its writes
// fail, so SaveStateWhole has it write a temporary file beside the state
// file, reads that back to see that it is whole, flushes it to the disk and
// only then puts it in the state file's place: the state file is always the
// last whole one.
//
// PAPPL loads a job that was printing when the server was killed as
// printing, and it never ends. RepairStateFile, run before the state is
// loaded, puts such a job (processing or processing-stopped) back to
// pending when its document is still there, so that it prints again from
// its first byte, or aborts it when the document is gone. Held jobs stay
// held.
#pragma once

#include <pappl/pappl.h>

#include <string>
#include <vector>

// A job that a crash left printing and whose document is gone.
struct LostJob {
  int printer_id = 0;
  int job_id = 0;
};

// Saves SYSTEM's state into PATH whole, or leaves PATH as it was. Returns
// 1, or 0 with the reason in *REASON.
int SaveStateWhole(pappl_system_t* system, const std::string& path, std::string* reason);
// Puts right the jobs that a crash left printing in the state file PATH
// (none there: nothing to do). *REQUEUED gets how many were put back to
// pending, *LOST the ones aborted. Returns 1, or 0 with the reason in
// *REASON.
int RepairStateFile(const std::string& path, int* requeued, std::vector<LostJob>* lost,
                    std::string* reason);
// Whether TEXT is a whole state file of PRINTERS printers (-1: any
// number).
bool IsWholeState(const std::string& text, int printers);
