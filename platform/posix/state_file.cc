// SPDX-License-Identifier: Apache-2.0
#include "platform/posix/state_file.h"

#include <errno.h>
#include <fcntl.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>
#include <sys/stat.h>
#include <time.h>
#include <unistd.h>

#include <mutex>

namespace {

// Saving and repairing both build a complete new copy under PATH with .new added, then hand it to
// PutInPlace, which flushes it and renames it over PATH. For a save, PAPPL writes that copy and
// IsWholeState judges the text read back. For a repair, the old text is walked line by line, the
// Job lines that need it are rewritten, and ReplaceFile writes the result. The lock covers saves
// only, so a repair must be over before any save of the same PATH begins, as the two share the
// temporary name.
constexpr char kJobLine[] = "Job ";
constexpr char kPrinterLine[] = "<Printer ";
constexpr char kPrinterEnd[] = "</Printer>";

// PAPPL's main loop and the server's stop may save at once.
std::mutex g_save_lock;

// A text shorter than the prefix compares as unequal, so empty and cut lines need no check of
// their own.
bool StartsWith(const std::string& text, const char* prefix) {
  return text.compare(0, strlen(prefix), prefix) == 0;
}

// Reads the file PATH into *TEXT. Returns 1, or 0 with errno set.
int ReadText(const std::string& path, std::string* text) {
  FILE* file = fopen(path.c_str(), "rb");
  if (file == nullptr) return 0;
  char block[16384];
  size_t got;
  while ((got = fread(block, 1, sizeof(block), file)) > 0) text->append(block, got);
  // fread returns 0 both at the end of the file and on an error; only ferror tells them apart.
  // Bytes read before an error stay in *TEXT.
  const int failed = ferror(file);
  fclose(file);
  if (failed) errno = EIO;
  return !failed;
}

// Flushes the file TEMP to the disk and puts it in PATH's place. Returns 1,
// or 0 with the reason (TEMP is then removed).
int PutInPlace(const std::string& temp, const std::string& path, std::string* reason);

// Writes TEXT into PATH through a temporary file beside it, flushed to the
// disk before it takes PATH's place. Returns 1, or 0 with the reason.
int ReplaceFile(const std::string& path, const std::string& text, std::string* reason) {
  const std::string temp = path + ".new";
  // O_TRUNC clears what an interrupted run left under this name, and O_NOFOLLOW makes open fail
  // when the name is a symbolic link. Mode 0600 applies only when the file is created here.
  int fd = open(temp.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC | O_NOFOLLOW, 0600);
  if (fd < 0) {
    *reason = std::string("cannot write ") + temp + ": " + strerror(errno);
    return 0;
  }
  size_t done = 0;
  // write may take only part of the bytes, so the loop goes on from DONE; a signal before any byte
  // went out just repeats the call.
  while (done < text.size()) {
    ssize_t wrote = write(fd, text.data() + done, text.size() - done);
    if (wrote < 0 && errno == EINTR) continue;
    if (wrote <= 0) break;
    done += static_cast<size_t>(wrote);
  }
  // Kept before close, which may set errno itself.
  const int error = errno;
  close(fd);
  if (done != text.size()) {
    *reason = std::string("cannot write ") + temp + ": " + strerror(error);
    unlink(temp.c_str());
    return 0;
  }
  return PutInPlace(temp, path, reason);
}

// Flushes the folder of PATH, so that a rename in it reaches the disk.
void FlushFolderOf(const std::string& path) {
  // The folder is "." for "state", "/" for "/state" and "/var/lib" for "/var/lib/state".
  size_t slash = path.rfind('/');
  const std::string folder = slash == std::string::npos ? "."
                             : slash == 0               ? "/"
                                                        : path.substr(0, slash);
  int fd = open(folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  // A folder that cannot be opened or flushed is passed over: the rename has already happened, and
  // PutInPlace still returns 1.
  if (fd >= 0) {
    fsync(fd);
    close(fd);
  }
}

// TEMP is opened again by name because its writer may be PAPPL, whose descriptor is not at hand;
// fsync flushes the file's data whoever wrote it. The flush must come before the rename, or a
// power cut could leave PATH naming a file whose bytes never reached the disk.
int PutInPlace(const std::string& temp, const std::string& path, std::string* reason) {
  int fd = open(temp.c_str(), O_RDONLY | O_CLOEXEC);
  if (fd < 0 || fsync(fd) != 0) {
    *reason = "cannot flush " + temp + " to the disk: " + strerror(errno);
    if (fd >= 0) close(fd);
    unlink(temp.c_str());
    return 0;
  }
  close(fd);
  if (rename(temp.c_str(), path.c_str()) != 0) {
    *reason = "cannot put " + temp + " in place: " + strerror(errno);
    unlink(temp.c_str());
    return 0;
  }
  FlushFolderOf(path);
  return 1;
}

void CountPrinter(pappl_printer_t*, void* data) { ++*static_cast<int*>(data); }

int CountPrinters(pappl_system_t* system) {
  int count = 0;
  papplSystemIteratePrinters(system, CountPrinter, &count);
  return count;
}

// Writes OPTIONS as PAPPL writes a record's: NAME="VALUE", with '\' and
// '"' escaped.
std::string WriteOptions(const char* name, int num_options, cups_option_t* options) {
  std::string line = name;
  for (int i = 0; i < num_options; i++) {
    line += std::string(" ") + options[i].name + "=\"";
    for (const char* c = options[i].value; *c != '\0'; c++) {
      if (*c == '\\' || *c == '"') line += '\\';
      line += *c;
    }
    line += '"';
  }
  return line;
}

}  // namespace

// Whole means that the text ends in a newline, has a UUID line, and its printer blocks open and
// close in strict turn. A cut right after a finished block still passes when PRINTERS is -1; only
// the count reveals it.
bool IsWholeState(const std::string& text, int printers) {
  if (text.empty() || text.back() != '\n') return false;
  int opened = 0;
  int closed = 0;
  bool uuid = false;
  size_t start = 0;
  while (start < text.size()) {
    // Always finds a newline, because the text was seen to end with one.
    size_t end = text.find('\n', start);
    const std::string line = text.substr(start, end - start);
    start = end + 1;
    if (StartsWith(line, "UUID ")) uuid = true;
    if (StartsWith(line, kPrinterLine)) {
      if (opened != closed) return false;
      opened++;
    }
    // Only a line that is exactly the end mark raises CLOSED. A stray one makes CLOSED 1 while
    // OPENED is 0, which fails.
    if (line == kPrinterEnd && ++closed != opened) return false;
  }
  return uuid && opened == closed && (printers < 0 || opened == printers);
}

int SaveStateWhole(pappl_system_t* system, const std::string& path, std::string* reason) {
  // Held from the first count to the rename, since every save to the same PATH writes the same
  // temporary file.
  std::lock_guard<std::mutex> lock(g_save_lock);
  const std::string temp = path + ".new";
  const int before = CountPrinters(system);
  std::string text;
  if (!papplSystemSaveState(system, temp.c_str()) || !ReadText(temp, &text)) {
    *reason = std::string("cannot write ") + temp + ": " + strerror(errno);
    unlink(temp.c_str());
    return 0;
  }
  // A printer added or deleted while the state was written leaves the
  // count open; the file must still be whole.
  const int after = CountPrinters(system);
  // With 2 printers before and after, the text must hold 2 blocks; with 2 before and 3 after,
  // either number may be right, so -1 is passed.
  if (!IsWholeState(text, before == after ? before : -1)) {
    *reason = "the state written to " + temp + " is not whole (" + std::to_string(text.size()) +
              " bytes; is the disk full?)";
    unlink(temp.c_str());
    return 0;
  }
  return PutInPlace(temp, path, reason);
}

// *REQUEUED starts again from 0, while lost jobs are added behind whatever *LOST already holds.
int RepairStateFile(const std::string& path, int* requeued, std::vector<LostJob>* lost,
                    std::string* reason) {
  *requeued = 0;
  std::string text;
  if (!ReadText(path, &text)) {
    if (errno == ENOENT) return 1;
    *reason = "cannot read " + path + ": " + strerror(errno);
    return 0;
  }

  std::string repaired;
  int printer_id = 0;
  bool changed = false;
  size_t start = 0;
  while (start < text.size()) {
    size_t end = text.find('\n', start);
    // A last line without a newline is taken up to the end of the text; START then lies past the
    // end and the loop stops.
    if (end == std::string::npos) end = text.size();
    std::string line = text.substr(start, end - start);
    start = end + 1;
    // The text between the prefix and the closing bracket, such as id="1" name="office", parses as
    // CUPS options. The id found is kept for the Job lines that follow, until the next printer
    // line.
    if (StartsWith(line, kPrinterLine) && line.back() == '>') {
      cups_option_t* options = nullptr;
      const std::string values =
          line.substr(strlen(kPrinterLine), line.size() - strlen(kPrinterLine) - 1);
      int count = cupsParseOptions(values.c_str(), 0, &options);
      const char* id = cupsGetOption("id", count, options);
      printer_id = id != nullptr ? atoi(id) : 0;
      cupsFreeOptions(count, options);
    } else if (StartsWith(line, kJobLine)) {
      cups_option_t* options = nullptr;
      int count = cupsParseOptions(line.c_str() + strlen(kJobLine), 0, &options);
      const char* state = cupsGetOption("state", count, options);
      const int value = state != nullptr ? atoi(state) : 0;
      // IPP's job-state 5 is processing and 6 is processing-stopped. Lines with another state, or
      // none, go through unchanged.
      if (value == IPP_JSTATE_PROCESSING || value == IPP_JSTATE_STOPPED) {
        // The values are copied: changing the options frees them.
        const char* value_of_file = cupsGetOption("filename", count, options);
        const char* value_of_id = cupsGetOption("id", count, options);
        const std::string filename = value_of_file != nullptr ? value_of_file : "";
        const int job = value_of_id != nullptr ? atoi(value_of_id) : 0;
        struct stat info;
        // Each call returns the new count and may change the array, so both must be carried into
        // the next call. These three fields are dropped because they describe the interrupted
        // printing.
        count = cupsRemoveOption("state_reasons", count, &options);
        count = cupsRemoveOption("processing", count, &options);
        count = cupsRemoveOption("imcompleted", count, &options);
        if (!filename.empty() && stat(filename.c_str(), &info) == 0) {
          // Adding an option that is already there replaces its value, so the line keeps a single
          // state: 5 becomes 3, pending.
          count = cupsAddIntegerOption("state", IPP_JSTATE_PENDING, count, &options);
          ++*requeued;
        } else {
          // An aborted job is a finished one, so it also gets a completion time, in seconds since
          // the epoch.
          count = cupsAddIntegerOption("state", IPP_JSTATE_ABORTED, count, &options);
          count =
              cupsAddIntegerOption("completed", static_cast<int>(time(nullptr)), count, &options);
          lost->push_back({printer_id, job});
        }
        line = WriteOptions("Job", count, options);
        changed = true;
      }
      cupsFreeOptions(count, options);
    }
    repaired += line + "\n";
  }
  // With no job changed the file is not written at all, so even a missing last newline stays as it
  // was.
  if (!changed) return 1;
  // If this fails, *REQUEUED and *LOST are already filled though PATH is unchanged; they hold good
  // only with a return of 1.
  return ReplaceFile(path, repaired, reason);
}
